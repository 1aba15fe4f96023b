#include "offline/dictionary.h"

#include "offline/unicode.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>

namespace {

struct Entry {
    std::string traditional;
    std::string simplified;
    std::vector<std::string> syllables;  // lower case, "u:" written "v"
    bool properName = false;             // pinyin starts with a capital
};

struct Word {
    std::string text;
    size_t length = 0;
    std::uint64_t frequency = 0;
    size_t order = 0;
};

std::vector<std::string_view> SplitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// A syllable with a tone number, as espeak's pinyin voice reads it; nullopt
// for punctuation, digits or letters without a tone.
std::optional<std::string> Syllable(std::string_view token)
{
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

std::optional<Entry> ParseEntry(std::string_view line)
{
    if (line.empty() || line[0] == '#')
        return std::nullopt;
    const size_t space1 = line.find(' ');
    if (space1 == std::string_view::npos || space1 == 0)
        return std::nullopt;
    const size_t space2 = line.find(' ', space1 + 1);
    if (space2 == std::string_view::npos || space2 == space1 + 1)
        return std::nullopt;
    if (line.size() <= space2 + 1 || line[space2 + 1] != '[')
        return std::nullopt;
    const size_t close = line.find(']', space2 + 2);
    if (close == std::string_view::npos)
        return std::nullopt;
    Entry e;
    e.traditional = std::string(line.substr(0, space1));
    e.simplified = std::string(line.substr(space1 + 1, space2 - space1 - 1));
    std::string_view pinyin = line.substr(space2 + 2, close - space2 - 2);
    e.properName = !pinyin.empty() && std::isupper(static_cast<unsigned char>(pinyin[0]));
    while (!pinyin.empty()) {
        const size_t sp = pinyin.find(' ');
        if (auto s = Syllable(pinyin.substr(0, sp)))
            e.syllables.push_back(std::move(*s));
        if (sp == std::string_view::npos)
            break;
        pinyin.remove_prefix(sp + 1);
    }
    return e;
}

bool AllCommonHan(const std::u32string& chars)
{
    return std::all_of(chars.begin(), chars.end(), IsCommonHan);
}

std::string Join(const std::vector<std::string>& syllables)
{
    std::string out;
    for (const std::string& s : syllables) {
        if (!out.empty())
            out.push_back(' ');
        out += s;
    }
    return out;
}

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

Dictionary BuildDictionary(std::string_view cedict, std::string_view frequencies)
{
    std::vector<Entry> entries;
    for (std::string_view line : SplitLines(cedict))
        if (auto e = ParseEntry(line))
            entries.push_back(std::move(*e));

    // Every distinct word form, and the entries behind each form.
    std::vector<Word> words;
    std::unordered_map<std::string, size_t> wordIndex;
    std::unordered_map<std::string, std::vector<size_t>> formEntries;
    auto addForm = [&](const std::string& form, size_t entry) {
        auto& list = formEntries[form];
        if (list.empty() || list.back() != entry)
            list.push_back(entry);
        const auto chars = DecodeUtf8(form);
        if (!chars || chars->size() < 2 || !AllCommonHan(*chars) || wordIndex.count(form))
            return;
        wordIndex.emplace(form, words.size());
        words.push_back({form, chars->size(), 0, words.size()});
    };
    for (size_t i = 0; i < entries.size(); ++i) {
        addForm(entries[i].simplified, i);
        if (entries[i].traditional != entries[i].simplified)
            addForm(entries[i].traditional, i);
    }

    for (std::string_view line : SplitLines(frequencies)) {
        const size_t sp = line.find(' ');
        if (sp == std::string_view::npos)
            continue;
        const auto it = wordIndex.find(std::string(line.substr(0, sp)));
        if (it == wordIndex.end())
            continue;
        std::string_view count = line.substr(sp + 1);
        count = count.substr(0, count.find(' '));
        std::uint64_t n = 0;
        bool digits = !count.empty() && count.size() < 16;
        for (char c : count) {
            if (c < '0' || c > '9') { digits = false; break; }
            n = n * 10 + static_cast<std::uint64_t>(c - '0');
        }
        if (digits)
            words[it->second].frequency = std::max(words[it->second].frequency, n);
    }

    Dictionary d;
    std::vector<size_t> ranked(words.size());
    for (size_t i = 0; i < ranked.size(); ++i)
        ranked[i] = i;
    std::sort(ranked.begin(), ranked.end(), [&](size_t a, size_t b) {
        const Word& x = words[a];
        const Word& y = words[b];
        if (x.frequency != y.frequency)
            return x.frequency > y.frequency;
        if (x.length != y.length)
            return x.length < y.length;
        return x.order < y.order;
    });
    for (size_t i : ranked) {
        auto chars = DecodeUtf8(words[i].text);
        std::sort(chars->begin(), chars->end());
        chars->erase(std::unique(chars->begin(), chars->end()), chars->end());
        for (char32_t c : *chars) {
            auto& list = d.wordsWith[c];
            if (list.size() < kMaxWords)
                list.push_back(words[i].text);
        }
    }

    // How often each reading of a character is used in its words, by frequency.
    std::map<std::pair<char32_t, std::string>, std::uint64_t> use;
    for (const auto& [form, list] : formEntries) {
        const auto wi = wordIndex.find(form);
        if (wi == wordIndex.end())
            continue;
        const auto chars = DecodeUtf8(form);
        for (size_t e : list) {
            const auto& syllables = entries[e].syllables;
            if (entries[e].properName || syllables.size() != chars->size())
                continue;
            for (size_t k = 0; k < chars->size(); ++k)
                use[{(*chars)[k], syllables[k]}] += 1 + words[wi->second].frequency;
        }
    }

    for (const auto& [form, list] : formEntries) {
        const auto chars = DecodeUtf8(form);
        if (!chars || chars->empty())
            continue;
        // Common readings before proper names; for one character, the reading
        // its words use most; otherwise the dictionary's first.
        std::optional<size_t> best;
        std::uint64_t bestUse = 0;
        for (size_t e : list) {
            const Entry& entry = entries[e];
            if (entry.syllables.size() != chars->size())
                continue;
            if (!best) {
                best = e;
                bestUse = chars->size() == 1 ? use[{(*chars)[0], entry.syllables[0]}] : 0;
                continue;
            }
            if (entries[*best].properName && !entry.properName) {
                best = e;
                bestUse = chars->size() == 1 ? use[{(*chars)[0], entry.syllables[0]}] : 0;
                continue;
            }
            if (chars->size() == 1 && !entry.properName) {
                const std::uint64_t u = use[{(*chars)[0], entry.syllables[0]}];
                if (u > bestUse) {
                    best = e;
                    bestUse = u;
                }
            }
        }
        if (!best)
            continue;
        d.readings.emplace(form, Join(entries[*best].syllables));
        d.longestForm = std::max(d.longestForm, chars->size());
    }
    return d;
}

Dictionary LoadDictionary(const std::filesystem::path& cedict, const std::filesystem::path& frequencies)
{
    const std::string text = ReadFile(cedict);
    if (text.empty())
        return {};
    return BuildDictionary(text, frequencies.empty() ? std::string() : ReadFile(frequencies));
}

std::string PinyinOf(const Dictionary& dictionary, std::u32string_view text)
{
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        size_t taken = 1;
        const size_t most = std::min(dictionary.longestForm, text.size() - i);
        for (size_t n = most; n >= 1; --n) {
            const auto it = dictionary.readings.find(EncodeUtf8(text.substr(i, n)));
            if (it != dictionary.readings.end()) {
                if (!out.empty())
                    out.push_back(' ');
                out += it->second;
                taken = n;
                break;
            }
        }
        i += taken;
    }
    return out;
}
