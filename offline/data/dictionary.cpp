// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "offline/data/dictionary.h"

#include "common/unicode.h"

#include <algorithm>
#include <cctype>
#include <fstream>

namespace {

struct Entry {
    std::string traditional;
    std::string simplified;
    std::vector<std::string> syllables;  // lower case, "u:" written "v"
    bool properName = false;             // pinyin starts with a capital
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
    e.properName = !pinyin.empty() && std::isupper(static_cast<unsigned char>(pinyin[0]));
    while (!pinyin.empty()) {
        const size_t sp = pinyin.find(' ');
        if (auto s = Syllable(pinyin.substr(0, sp))) e.syllables.push_back(std::move(*s));
        if (sp == std::string_view::npos) break;
        pinyin.remove_prefix(sp + 1);
    }
    return e;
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

// The words each character is in, best first: the more frequent, then the
// shorter, then the dictionary's order; at most kMaxWords each.
std::unordered_map<char32_t, std::vector<std::string>> RankWords(const std::vector<Word>& words) {
    std::unordered_map<char32_t, std::vector<std::string>> wordsWith;
    std::vector<size_t> ranked(words.size());
    for (size_t i = 0; i < ranked.size(); ++i) ranked[i] = i;
    std::sort(ranked.begin(), ranked.end(), [&](size_t a, size_t b) {
        const Word& x = words[a];
        const Word& y = words[b];
        if (x.frequency != y.frequency) return x.frequency > y.frequency;
        if (x.length != y.length) return x.length < y.length;
        return x.order < y.order;
    });
    for (size_t i : ranked) {
        std::u32string chars = *DecodeUtf8(words[i].text);
        std::sort(chars.begin(), chars.end());
        chars.erase(std::unique(chars.begin(), chars.end()), chars.end());
        for (char32_t c : chars) {
            auto& list = wordsWith[c];
            if (list.size() < kMaxWords) list.push_back(words[i].text);
        }
    }
    return wordsWith;
}

struct ReadingsChosen {
    std::unordered_map<std::string, std::string> readings;
    size_t longestForm = 0;
};

// The reading chosen for every form, and the longest form's length.
ReadingsChosen ChooseReadings(const std::vector<Entry>& entries,
                              const TextMap<std::vector<size_t>>& formEntries,
                              const std::vector<Word>& words) {
    // Characters with more than one common reading, and how much each reading
    // is used in the words, weighted by frequency.
    TextMap<std::uint64_t> use;
    for (const auto& [form, list] : formEntries) {
        if (CountChars(form) != 1) continue;
        std::vector<std::string_view> seen;
        for (size_t e : list)
            if (!entries[e].properName && entries[e].syllables.size() == 1 &&
                std::find(seen.begin(), seen.end(), entries[e].syllables[0]) == seen.end())
                seen.push_back(entries[e].syllables[0]);
        if (seen.size() > 1)
            for (std::string_view s : seen) use.emplace(form + " " + std::string(s), 0);
    }
    for (const Word& word : words) {
        for (size_t e : formEntries.find(word.text)->second) {
            const auto& syllables = entries[e].syllables;
            if (entries[e].properName || syllables.size() != word.length) continue;
            for (size_t k = 0; k < word.length; ++k) {
                const auto it = use.find(word.text.substr(k * 3, 3) + " " + syllables[k]);
                if (it != use.end()) it->second += 1 + word.frequency;
            }
        }
    }
    auto useOf = [&](const std::string& form, const Entry& entry) -> std::uint64_t {
        if (entry.syllables.size() != 1) return 0;
        const auto it = use.find(form + " " + entry.syllables[0]);
        return it == use.end() ? 0 : it->second;
    };

    ReadingsChosen chosen;
    chosen.readings.reserve(formEntries.size());
    for (const auto& [form, list] : formEntries) {
        const size_t length = CountChars(form);
        if (length == 0) continue;
        // Common readings before proper names; for one character, the reading
        // its words use most; otherwise the dictionary's first.
        const Entry* best = nullptr;
        std::uint64_t bestUse = 0;
        for (size_t e : list) {
            const Entry& entry = entries[e];
            if (entry.syllables.size() != length) continue;
            const std::uint64_t u = length == 1 ? useOf(form, entry) : 0;
            if (!best || (best->properName && !entry.properName) ||
                (!entry.properName && u > bestUse)) {
                best = &entry;
                bestUse = u;
            }
        }
        if (!best) continue;
        chosen.readings.emplace(form, Join(best->syllables));
        chosen.longestForm = std::max(chosen.longestForm, length);
    }
    return chosen;
}

}  // namespace

Dictionary BuildDictionary(std::string_view cedict, std::string_view frequencies) {
    Dictionary d;
    std::vector<Entry> entries;
    for (std::string_view line : SplitLines(cedict)) {
        ++d.counts.cedictLines;
        if (auto e = ParseEntry(line)) entries.push_back(std::move(*e));
    }
    d.counts.cedictEntries = entries.size();
    for (const Entry& e : entries) {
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
    }

    for (std::string_view line : SplitLines(frequencies)) {
        ++d.counts.frequencyLines;
        const size_t sp = line.find(' ');
        if (sp == std::string_view::npos) continue;
        const auto it = wordIndex.find(line.substr(0, sp));
        if (it == wordIndex.end()) continue;
        std::string_view count = line.substr(sp + 1);
        count = count.substr(0, count.find(' '));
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
        words[it->second].frequency = std::max(words[it->second].frequency, n);
        ++d.counts.frequenciesTaken;
    }

    d.wordsWith = RankWords(words);
    ReadingsChosen chosen = ChooseReadings(entries, formEntries, words);
    d.readings = std::move(chosen.readings);
    d.longestForm = chosen.longestForm;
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
