// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Words and readings from CC-CEDICT, ranked with a word-frequency list.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Most words listed for one character.
constexpr size_t kMaxWords = 40;

// How many source lines went into the dictionary; the rest were skipped.
struct DictionaryCounts {
    size_t cedictLines = 0;
    size_t cedictEntries = 0;  // lines that are dictionary entries
    size_t frequencyLines = 0;
    size_t frequenciesTaken = 0;  // lines that gave a word of the dictionary its count
};

struct Dictionary {
    // Words built with each character (UTF-8), best first, at most kMaxWords.
    std::unordered_map<char32_t, std::vector<std::string>> wordsWith;
    // Pinyin with tone numbers ("zhong1 guo2", "lv4") of each simplified or
    // traditional form, single characters included.
    std::unordered_map<std::string, std::string> readings;
    size_t longestForm = 0;  // in code points
    // Every reading that an entry of one character gives it, by the character (UTF-8).
    std::map<std::string, std::set<std::string>> characterSyllables;
    DictionaryCounts counts;
};

// Returns the dictionary built from CC-CEDICT text ("TRAD SIMP [pin1 yin1] /.../"
// lines, "#" comments) and from a frequency list ("word count [tag]" lines, may be
// empty). Words are made only of U+4E00..U+9FA5 and have two characters or more;
// they are ordered by frequency, then shorter first, then as in the dictionary.
// A character with several readings gets the one its common words use most.
// Malformed lines are skipped.
Dictionary BuildDictionary(std::string_view cedict, std::string_view frequencies);

// Reads both files (a missing frequency file counts as empty) and builds the
// dictionary; an empty dictionary when the CC-CEDICT file cannot be read.
Dictionary LoadDictionary(const std::filesystem::path& cedict,
                          const std::filesystem::path& frequencies);

// The reading of one form (UTF-8), or nullopt.
using ReadingLookup = std::function<std::optional<std::string>(std::string_view form)>;

// Returns the pinyin of `text`, longest forms first (none longer than
// `longestForm` code points is tried), syllables separated by spaces;
// characters without a reading are left out, so the result is "" when
// nothing in the text has one.
std::string PinyinOf(const ReadingLookup& reading, size_t longestForm, std::u32string_view text);

// PinyinOf over the dictionary's own readings.
std::string PinyinOf(const Dictionary& dictionary, std::u32string_view text);
