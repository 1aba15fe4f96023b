// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Words and readings from CC-CEDICT, ranked with a word-frequency list.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Most words listed for one character.
constexpr size_t kMaxWords = 40;

struct Dictionary {
    // Words built with each character (UTF-8), best first, at most kMaxWords.
    std::unordered_map<char32_t, std::vector<std::string>> wordsWith;
    // Pinyin with tone numbers ("zhong1 guo2", "lv4") of each simplified or
    // traditional form, single characters included.
    std::unordered_map<std::string, std::string> readings;
    size_t longestForm = 0;  // in code points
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

// Returns the pinyin of `text`, longest dictionary forms first, syllables
// separated by spaces; characters without a reading are left out, so the
// result is "" when nothing in the text has one.
std::string PinyinOf(const Dictionary& dictionary, std::u32string_view text);
