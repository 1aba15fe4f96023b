// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "offline/data/dictionary.h"

#include "common/unicode.h"
#include "offline/data/character_reading.h"
#include "offline/data/reading_shares.h"
#include "offline/data/unihan.h"

#include <algorithm>
#include <cctype>
#include <fstream>

namespace {

struct Entry {
    std::string traditional;
    std::string simplified;
    std::vector<std::string> syllables;  // lower case, "u:" written "v"
    bool properName = false;             // pinyin starts with a capital
    bool particle = false;               // a particle or an interjection, said alone
    bool flagged = false;                // vulgar, derogatory, offensive
    bool refers = false;                 // every sense only points to other words
    bool idiom = false;                  // a set phrase (chengyu)
    std::string definition;              // the senses, "/" between them
};

// Lets maps keyed by std::string be searched with a string_view.
struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
};
template <typename Value>
using TextMap = std::unordered_map<std::string, Value, TextHash, std::equal_to<>>;

// Number of code points of UTF-8 text that is well formed; 0 otherwise.
size_t CountChars(std::string_view text) {
    const auto chars = DecodeUtf8(text);
    return chars ? chars->size() : 0;
}

// Number of characters when every one is in U+4E00..U+9FA5, else 0.
size_t CountCommonHan(std::string_view text) {
    const auto chars = DecodeUtf8(text);
    if (!chars || chars->empty() || !std::all_of(chars->begin(), chars->end(), IsCommonHan))
        return 0;
    return chars->size();
}

struct Word {
    std::string text;
    size_t length = 0;
    std::uint64_t frequency = 0;
    size_t order = 0;
};

std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// A syllable with a tone number, as espeak's pinyin voice reads it; nullopt
// for punctuation, digits or letters without a tone.
std::optional<std::string> Syllable(std::string_view token) {
    if (token.size() < 2 || token.size() > 8 || token.back() < '1' || token.back() > '5')
        return std::nullopt;
    std::string out;
    for (size_t i = 0; i + 1 < token.size(); ++i) {
        const char c = token[i];
        if (c == ':' && !out.empty() && out.back() == 'u') {
            out.back() = 'v';
        } else if (std::isalpha(static_cast<unsigned char>(c))) {
            out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        } else {
            return std::nullopt;
        }
    }
    out.push_back(token.back());
    return out;
}

// Whether every sense of a definition only points elsewhere ("used in
// 衣裳[yi1 shang5]", "see ...", "variant of ...").
bool OnlyRefers(std::string_view definition) {
    bool any = false;
    while (!definition.empty()) {
        const size_t end = definition.find('/');
        const std::string_view sense = definition.substr(0, end);
        definition.remove_prefix(end == std::string_view::npos ? definition.size() : end + 1);
        if (sense.find_first_not_of(' ') == std::string_view::npos) continue;
        any = true;
        if (sense.rfind("used in ", 0) != 0 && sense.rfind("see ", 0) != 0 &&
            sense.find("variant of ") == std::string_view::npos)
            return false;
    }
    return any;
}

std::optional<Entry> ParseEntry(std::string_view line) {
    if (line.empty() || line[0] == '#') return std::nullopt;
    const size_t space1 = line.find(' ');
    if (space1 == std::string_view::npos || space1 == 0) return std::nullopt;
    const size_t space2 = line.find(' ', space1 + 1);
    if (space2 == std::string_view::npos || space2 == space1 + 1) return std::nullopt;
    if (line.size() <= space2 + 1 || line[space2 + 1] != '[') return std::nullopt;
    const size_t close = line.find(']', space2 + 2);
    if (close == std::string_view::npos) return std::nullopt;
    Entry e;
    e.traditional = std::string(line.substr(0, space1));
    e.simplified = std::string(line.substr(space1 + 1, space2 - space1 - 1));
    std::string_view pinyin = line.substr(space2 + 2, close - space2 - 2);
    e.definition = std::string(line.substr(close + 1));
    e.particle = e.definition.find("particle") != std::string::npos ||
                 e.definition.find("interjection") != std::string::npos;
    e.refers = OnlyRefers(e.definition);
    e.idiom = e.definition.find("(idiom)") != std::string::npos;
    e.properName = !pinyin.empty() && std::isupper(static_cast<unsigned char>(pinyin[0]));
    while (!pinyin.empty()) {
        const size_t sp = pinyin.find(' ');
        if (auto s = Syllable(pinyin.substr(0, sp))) e.syllables.push_back(std::move(*s));
        if (sp == std::string_view::npos) break;
        pinyin.remove_prefix(sp + 1);
    }
    return e;
}

// Whether a definition marks the entry unfit to list: CC-CEDICT's "(vulgar)",
// "(derog.)", "(offensive)" and the words it uses for the same in prose.
bool MarkedUnfit(std::string_view definition) {
    std::string text(definition);
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* mark : {"vulgar", "derog", "offensive", "pejorative", "taboo",
                             "discriminatory", "fuck", "ethnic slur", "racial slur", "(slur)"})
        if (text.find(mark) != std::string::npos) return true;
    return false;
}

// The forms an entry only points to ("variant of 牛屄[niu2 bi1]",
// "see 他媽的|他妈的[ta1 ma1 de5]"); empty when one of its senses has a
// meaning of its own.
std::vector<std::string> PointsTo(std::string_view definition) {
    std::vector<std::string> forms;
    while (!definition.empty()) {
        const size_t end = definition.find('/');
        const std::string_view sense = definition.substr(0, end);
        definition.remove_prefix(end == std::string_view::npos ? definition.size() : end + 1);
        if (sense.empty() || sense.find_first_not_of(' ') == std::string_view::npos) continue;
        if (sense.rfind("see ", 0) != 0 && sense.find("variant of ") == std::string_view::npos)
            return {};
        // Each reference: a form, "|" and the other form, then "[".
        size_t at = 0;
        while ((at = sense.find('[', at)) != std::string_view::npos) {
            size_t start = sense.rfind(' ', at);
            start = start == std::string_view::npos ? 0 : start + 1;
            std::string_view ref = sense.substr(start, at - start);
            while (!ref.empty()) {
                const size_t bar = ref.find('|');
                forms.emplace_back(ref.substr(0, bar));
                if (bar == std::string_view::npos) break;
                ref.remove_prefix(bar + 1);
            }
            ++at;
        }
    }
    return forms;
}

// Marks the entries unfit to list, and those that only point to one.
void FlagEntries(std::vector<Entry>& entries) {
    std::unordered_set<std::string> unfit;
    for (Entry& e : entries) {
        e.flagged = MarkedUnfit(e.definition);
        if (e.flagged) unfit.insert(e.simplified), unfit.insert(e.traditional);
    }
    for (Entry& e : entries) {
        if (e.flagged) continue;
        for (const std::string& form : PointsTo(e.definition))
            if (unfit.count(form)) e.flagged = true;
    }
}

// The counts of a "word count [tag]" or "word<TAB>count" list; a word listed
// twice keeps its larger count.
TextMap<std::uint64_t> ReadCounts(std::string_view text, size_t* lines) {
    TextMap<std::uint64_t> counts;
    for (std::string_view line : SplitLines(text)) {
        ++*lines;
        const size_t sp = line.find_first_of(" \t");
        if (sp == std::string_view::npos || sp == 0) continue;
        std::string_view count = line.substr(sp + 1);
        count = count.substr(0, count.find_first_of(" \t"));
        std::uint64_t n = 0;
        bool digits = !count.empty() && count.size() < 16;
        for (char c : count) {
            if (c < '0' || c > '9') {
                digits = false;
                break;
            }
            n = n * 10 + static_cast<std::uint64_t>(c - '0');
        }
        if (!digits) continue;
        auto& slot = counts[std::string(line.substr(0, sp))];
        slot = std::max(slot, n);
    }
    return counts;
}

std::string Join(const std::vector<std::string>& syllables) {
    std::string out;
    for (const std::string& s : syllables) {
        if (!out.empty()) out.push_back(' ');
        out += s;
    }
    return out;
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return {};
    const std::streamoff size = in.tellg();
    if (size <= 0 || size > (256 << 20)) return {};
    std::string text(static_cast<size_t>(size), '\0');
    in.seekg(0);
    if (!in.read(text.data(), size)) return {};
    return text;
}

}  // namespace

Dictionary BuildDictionary(std::string_view cedict, std::string_view frequencies,
                           std::string_view vocabulary, const UnihanReadings* unihan,
                           const ReadingShares* shares) {
    Dictionary d;
    std::vector<Entry> entries;
    for (std::string_view line : SplitLines(cedict)) {
        ++d.counts.cedictLines;
        if (auto e = ParseEntry(line)) entries.push_back(std::move(*e));
    }
    d.counts.cedictEntries = entries.size();
    FlagEntries(entries);
    std::set<std::string> bases;  // syllables without tones, as the voice knows them
    for (const Entry& e : entries) {
        d.counts.flaggedEntries += e.flagged;
        for (const std::string& s : e.syllables) bases.insert(s.substr(0, s.size() - 1));
        if (e.syllables.size() != 1) continue;
        for (const std::string* form : {&e.simplified, &e.traditional})
            if (CountChars(*form) == 1) d.characterSyllables[*form].insert(e.syllables[0]);
    }

    // Every distinct form with the entries behind it; the all-Han forms of two
    // characters or more are the words.
    std::vector<Word> words;
    TextMap<size_t> wordIndex;
    TextMap<std::vector<size_t>> formEntries;
    formEntries.reserve(entries.size() * 2);
    wordIndex.reserve(entries.size() * 2);
    std::unordered_set<char32_t> simplifiedChars;
    auto addForm = [&](const std::string& form, size_t entry) {
        auto [it, fresh] = formEntries.try_emplace(form);
        if (it->second.empty() || it->second.back() != entry) it->second.push_back(entry);
        if (!fresh) return;
        const size_t length = CountCommonHan(form);
        if (length < 2) return;
        wordIndex.emplace(form, words.size());
        words.push_back({form, length, 0, words.size()});
    };
    for (size_t i = 0; i < entries.size(); ++i) {
        addForm(entries[i].simplified, i);
        if (entries[i].traditional != entries[i].simplified) addForm(entries[i].traditional, i);
        if (const auto chars = DecodeUtf8(entries[i].simplified))
            simplifiedChars.insert(chars->begin(), chars->end());
    }

    // Each list's share of every entry: the simplified list counts an entry's
    // simplified form, the other whichever form it lists.
    const TextMap<std::uint64_t> simplifiedCounts =
        ReadCounts(frequencies, &d.counts.frequencyLines);
    const TextMap<std::uint64_t> vocabularyCounts =
        ReadCounts(vocabulary, &d.counts.vocabularyLines);
    auto total = [](const TextMap<std::uint64_t>& counts) {
        long double sum = 0;
        for (const auto& [w, n] : counts) sum += static_cast<long double>(n);
        return sum;
    };
    const long double simplifiedTotal = total(simplifiedCounts);
    const long double vocabularyTotal = total(vocabularyCounts);
    const int lists = (simplifiedTotal > 0) + (vocabularyTotal > 0);
    auto countOf = [](const TextMap<std::uint64_t>& counts, const std::string& form) {
        const auto it = counts.find(form);
        return it == counts.end() ? std::uint64_t{0} : it->second;
    };
    for (const auto& [w, n] : simplifiedCounts) d.counts.frequenciesTaken += wordIndex.count(w);
    for (const auto& [w, n] : vocabularyCounts) d.counts.vocabularyTaken += wordIndex.count(w);
    std::vector<std::uint64_t> entryFrequency(entries.size(), 0);
    for (size_t i = 0; i < entries.size() && lists > 0; ++i) {
        const Entry& e = entries[i];
        long double share = 0;
        if (simplifiedTotal > 0)
            share +=
                static_cast<long double>(countOf(simplifiedCounts, e.simplified)) / simplifiedTotal;
        if (vocabularyTotal > 0) {
            std::uint64_t n = countOf(vocabularyCounts, e.traditional);
            if (e.simplified != e.traditional)
                n = std::max(n, countOf(vocabularyCounts, e.simplified));
            share += static_cast<long double>(n) / vocabularyTotal;
        }
        entryFrequency[i] = static_cast<std::uint64_t>(share / lists * 1e12L);
    }
    for (const auto& [form, list] : formEntries) {
        std::uint64_t best = 0;
        for (size_t e : list) best = std::max(best, entryFrequency[e]);
        d.frequency.emplace(form, best);
    }

    // What each word is: simplified, flagged, a proper name only.
    std::vector<bool> wordSimplified(words.size()), wordTraditional(words.size()),
        wordFlagged(words.size()), wordProper(words.size(), true), wordIdiom(words.size(), true);
    for (size_t i = 0; i < entries.size(); ++i) {
        for (int script = 0; script < 2; ++script) {
            const std::string& form = script == 0 ? entries[i].simplified : entries[i].traditional;
            const auto it = wordIndex.find(form);
            if (it == wordIndex.end()) continue;
            (script == 0 ? wordSimplified : wordTraditional)[it->second] = true;
            if (entries[i].flagged) wordFlagged[it->second] = true;
            if (!entries[i].properName) wordProper[it->second] = false;
            if (!entries[i].idiom) wordIdiom[it->second] = false;
        }
    }
    for (Word& w : words) w.frequency = d.frequency[w.text];
    for (size_t i = 0; i < words.size(); ++i) {
        if (wordSimplified[i]) d.simplifiedForms.insert(words[i].text);
        if (wordFlagged[i]) d.flaggedForms.insert(words[i].text);
        if (wordProper[i]) d.properNames.insert(words[i].text);
    }

    std::vector<size_t> ranked(words.size());
    for (size_t i = 0; i < ranked.size(); ++i) ranked[i] = i;
    std::sort(ranked.begin(), ranked.end(), [&](size_t a, size_t b) {
        const Word& x = words[a];
        const Word& y = words[b];
        if (x.frequency != y.frequency) return x.frequency > y.frequency;
        if (x.length != y.length) return x.length < y.length;
        return x.order < y.order;
    });
    // Common words first; a character's most used proper name keeps its
    // place; set phrases (idioms, five characters or more) come last.
    std::unordered_map<char32_t, std::vector<std::string>> later;
    std::unordered_set<char32_t> namedOnce;
    for (size_t i : ranked) {
        if (wordFlagged[i]) continue;
        std::u32string chars = *DecodeUtf8(words[i].text);
        std::sort(chars.begin(), chars.end());
        chars.erase(std::unique(chars.begin(), chars.end()), chars.end());
        for (char32_t c : chars) {
            const bool simplifiedChar = simplifiedChars.count(c) > 0;
            if (!(simplifiedChar ? wordSimplified[i] : wordTraditional[i])) continue;
            bool last = words[i].length >= 5 || wordIdiom[i];
            if (wordProper[i] && !namedOnce.insert(c).second) last = true;
            auto& list = last ? later[c] : d.wordsWith[c];
            if (list.size() < kMaxWords) list.push_back(words[i].text);
        }
    }
    for (auto& [c, rest] : later) {
        auto& list = d.wordsWith[c];
        for (std::string& w : rest)
            if (list.size() < kMaxWords) list.push_back(std::move(w));
    }

    // How much the words use each reading of each of their characters,
    // weighted by frequency.
    TextMap<std::uint64_t> use;
    for (const Word& word : words) {
        for (size_t e : formEntries.find(word.text)->second) {
            const auto& syllables = entries[e].syllables;
            if (entries[e].properName || syllables.size() != word.length) continue;
            for (size_t k = 0; k < word.length; ++k)
                use[word.text.substr(k * 3, 3) + " " + syllables[k]] += 1 + word.frequency;
        }
    }

    auto evidenceOf = [&](const std::string& form, char32_t c, const std::vector<size_t>* list) {
        ReadingEvidence ev;
        if (unihan) {
            if (const auto it = unihan->pinlu.find(c); it != unihan->pinlu.end())
                ev.pinlu = it->second;
            if (const auto it = unihan->mandarin.find(c); it != unihan->mandarin.end())
                ev.mandarin = it->second;
        }
        // The entries of the character in its own script: 著 in simplified
        // text is zhù, not the zhe of 着's traditional form.
        const bool simplifiedChar = simplifiedChars.count(c) > 0;
        if (shares && !simplifiedChar)
            if (const auto it = shares->shares.find(c); it != shares->shares.end())
                ev.traditionalShares = it->second;
        std::vector<std::string> names;
        for (size_t k = 0; list && k < list->size(); ++k) {
            const Entry& entry = entries[(*list)[k]];
            if (entry.syllables.size() != 1) continue;
            if ((simplifiedChar ? entry.simplified : entry.traditional) != form) continue;
            const std::string& s = entry.syllables[0];
            auto& into = entry.properName ? names : ev.cedict;
            if (std::find(into.begin(), into.end(), s) == into.end()) into.push_back(s);
            if (s.back() == '5' && entry.particle) ev.particles.push_back(s);
            if (s.back() != '5' && !entry.particle && !entry.properName && !entry.refers)
                ev.freeWords.push_back(s);
        }
        for (const std::string& s : names)
            if (std::find(ev.cedict.begin(), ev.cedict.end(), s) == ev.cedict.end())
                ev.cedict.push_back(s);
        for (const std::string& s : ev.cedict) {
            const auto it = use.find(form + " " + s);
            ev.wordUse.emplace_back(s, it == use.end() ? 0 : it->second);
        }
        return ev;
    };

    d.readings.reserve(formEntries.size());
    for (const auto& [form, list] : formEntries) {
        const size_t length = CountChars(form);
        if (length == 0) continue;
        if (length == 1) {
            const auto reading = ChooseReading(evidenceOf(form, (*DecodeUtf8(form))[0], &list));
            if (!reading) continue;
            d.readings.emplace(form, *reading);
            d.longestForm = std::max(d.longestForm, length);
            continue;
        }
        // Common readings before proper names; otherwise the dictionary's first.
        const Entry* best = nullptr;
        for (size_t e : list) {
            const Entry& entry = entries[e];
            if (entry.syllables.size() != length) continue;
            if (!best || (best->properName && !entry.properName)) best = &entry;
        }
        if (!best) continue;
        d.readings.emplace(form, Join(best->syllables));
        d.longestForm = std::max(d.longestForm, length);
    }
    // Characters only Unihan reads, in syllables the voice knows.
    if (unihan) {
        auto add = [&](char32_t c) {
            const std::string form = EncodeUtf8(std::u32string(1, c));
            if (d.readings.count(form)) return;
            const auto reading = ChooseReading(evidenceOf(form, c, nullptr));
            if (!reading || !bases.count(reading->substr(0, reading->size() - 1))) return;
            d.readings.emplace(form, *reading);
            d.longestForm = std::max<size_t>(d.longestForm, 1);
        };
        for (const auto& [c, list] : unihan->pinlu) add(c);
        for (const auto& [c, list] : unihan->mandarin) add(c);
    }
    return d;
}

Dictionary LoadDictionary(const std::filesystem::path& cedict,
                          const std::filesystem::path& frequencies) {
    const std::string text = ReadFile(cedict);
    if (text.empty()) return {};
    return BuildDictionary(text, frequencies.empty() ? std::string() : ReadFile(frequencies));
}

std::string PinyinOf(const ReadingLookup& reading, size_t longestForm, std::u32string_view text) {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        size_t taken = 1;
        const size_t most = std::min(longestForm, text.size() - i);
        for (size_t n = most; n >= 1; --n) {
            if (const auto pinyin = reading(EncodeUtf8(text.substr(i, n)))) {
                if (!out.empty()) out.push_back(' ');
                out += *pinyin;
                taken = n;
                break;
            }
        }
        i += taken;
    }
    return out;
}

std::string PinyinOf(const Dictionary& dictionary, std::u32string_view text) {
    return PinyinOf(
        [&](std::string_view form) -> std::optional<std::string> {
            const auto it = dictionary.readings.find(std::string(form));
            if (it == dictionary.readings.end()) return std::nullopt;
            return it->second;
        },
        dictionary.longestForm, text);
}
