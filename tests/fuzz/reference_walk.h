// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Plain, slow forms of the character walk's searches and rewrites, one step
// at a time, for the targets to hold the library's fast forms against.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>

#include "text/types.h"

namespace reference {

inline bool IsLead(char c) {
    return static_cast<unsigned char>(c) >= 0x80;
}
inline char Fold(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}
// The length of the character that starts at i.
inline size_t CharLength(const Text& t, size_t i) {
    return IsLead(t[i]) ? 2 : 1;
}

// Whether needle stands at offset i; with fold, ASCII letters of one-byte
// characters match either case, the bytes of double-byte ones exactly.
inline bool MatchAt(const Text& t, size_t i, const Text& needle, bool fold) {
    for (size_t k = 0; k < needle.size(); ++k) {
        if (IsLead(needle[k])) {
            if (t[i + k] != needle[k]) return false;
            if (k + 1 < needle.size() && t[i + k + 1] != needle[k + 1]) return false;
            ++k;
        } else if (fold ? Fold(t[i + k]) != Fold(needle[k]) : t[i + k] != needle[k]) {
            return false;
        }
    }
    return true;
}

inline size_t StartOffset(std::optional<int> start) {
    return start && *start > 1 ? static_cast<size_t>(*start) - 1 : 0;
}

inline int Find(const Text& t, const Text& needle, std::optional<int> start, bool fold) {
    if (needle.empty()) return -1;
    for (size_t i = StartOffset(start); i < t.size(); i += CharLength(t, i))
        if (t.size() - i >= needle.size() && MatchAt(t, i, needle, fold))
            return static_cast<int>(i) + 1;
    return -1;
}

inline int FindReverse(const Text& t, const Text& needle, std::optional<int> start, bool fold) {
    const size_t range = start ? std::min(StartOffset(start), t.size()) : t.size();
    if (needle.empty()) return -1;
    int found = -1;
    for (size_t i = 0; i < range; i += CharLength(t, i))
        if (range - i >= needle.size() && MatchAt(t, i, needle, fold))
            found = static_cast<int>(i) + 1;
    return found;
}

inline Text Replace(const Text& t, const Text& find, const Text& replacement,
                    std::optional<int> start, std::optional<int> count, bool caseSensitive) {
    const size_t b = StartOffset(start);
    if (t.empty() || find.empty() || b >= t.size() || (count && *count == 0)) return t;
    int left = count ? *count : -1;
    Text out = t.substr(0, b);
    size_t i = b;
    while (t.size() - i >= find.size()) {
        if (MatchAt(t, i, find, !caseSensitive)) {
            out += replacement;
            i += find.size();
            if (left > 0 && --left == 0) break;
        } else {
            const size_t n = std::min(CharLength(t, i), t.size() - i);
            out.append(t, i, n);
            i += n;
        }
    }
    out.append(t, i, Text::npos);
    return out;
}

inline TextArray Split(const Text& t, const Text& delimiter, std::optional<int> maxCount) {
    TextArray parts;
    const int limit = maxCount ? std::max(*maxCount, 0) : -1;
    if (t.empty() || limit == 0) return parts;
    if (delimiter.empty()) return {t};
    size_t from = 0;
    size_t i = 0;
    while (i < t.size()) {
        if (t.size() - i >= delimiter.size() && t.compare(i, delimiter.size(), delimiter) == 0) {
            parts.push_back(t.substr(from, i - from));
            i += delimiter.size();
            from = i;
            if (limit > 0 && static_cast<int>(parts.size()) == limit) return parts;
        } else {
            i += CharLength(t, i);
        }
    }
    if (from < t.size()) parts.push_back(t.substr(from));
    return parts;
}

// The length of the space character at i (ASCII space or A1 A1), else 0.
inline size_t SpaceAt(const Text& t, size_t i) {
    if (t[i] == ' ') return 1;
    if (t[i] == '\xA1' && i + 1 < t.size() && t[i + 1] == '\xA1') return 2;
    return 0;
}

// The text without a final lead byte that has no second byte.
inline Text Walked(const Text& t) {
    size_t i = 0;
    while (i < t.size()) {
        if (IsLead(t[i]) && i + 1 == t.size()) return t.substr(0, i);
        i += CharLength(t, i);
    }
    return t;
}

inline Text Trim(const Text& text) {
    const Text t = Walked(text);
    size_t i = 0;
    while (i < t.size() && SpaceAt(t, i)) i += SpaceAt(t, i);
    const size_t first = i;
    size_t run = t.size();
    for (; i < t.size(); i += CharLength(t, i)) {
        if (SpaceAt(t, i)) {
            if (run == t.size()) run = i;
        } else {
            run = t.size();
        }
    }
    return t.substr(first, run - first);
}

inline Text RemoveSpaces(const Text& text) {
    const Text t = Walked(text);
    Text out;
    for (size_t i = 0; i < t.size(); i += CharLength(t, i))
        if (!SpaceAt(t, i)) out.append(t, i, CharLength(t, i));
    return out;
}

}  // namespace reference
