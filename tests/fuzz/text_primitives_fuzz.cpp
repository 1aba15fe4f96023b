// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The text primitives' searches and rewrites against their plain step-by-step
// forms. Input: flags, start, count; then the fields text, needle, replacement.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <optional>
#include <string>

#include "fuzz_input.h"
#include "reference_walk.h"
#include "text/code_page.h"
#include "text/double_byte.h"
#include "text/primitives.h"

namespace {

// Steps over whole characters and reports whether the walk lands on at exactly. The origin
// matters, because a start inside a double-byte character changes the pairing: in B0 A1 41, offset
// 2 is a character start when walking from 0, but from 1 the bytes A1 41 pair up and it is stepped
// over.
bool IsCharacterStart(const Text& t, size_t from, size_t at) {
    size_t i = from;
    while (i < at) i += reference::CharLength(t, i);
    return i == at;
}

// Case mapping must keep the length and change one-byte ASCII letters alone. The second byte of a
// double-byte character can have a letter's value, such as 0x41, and must stay as it is.
void CheckCase(const Text& text) {
    const Text lower = TextToLower(text), upper = TextToUpper(text);
    FUZZ_CHECK(lower.size() == text.size() && upper.size() == text.size());
    for (size_t i = 0; i < text.size(); i += reference::CharLength(text, i)) {
        const char c = text[i];
        // A lead byte at the very end has a CharLength of 2 but one byte left; the clamp keeps
        // both compares within the text.
        const size_t n = std::min(reference::CharLength(text, i), text.size() - i);
        if (n == 1 && c >= 'A' && c <= 'Z') {
            FUZZ_CHECK(lower[i] == c + 32 && upper[i] == c);
        } else if (n == 1 && c >= 'a' && c <= 'z') {
            FUZZ_CHECK(lower[i] == c && upper[i] == c - 32);
        } else {
            FUZZ_CHECK(lower.compare(i, n, text, i, n) == 0 &&
                       upper.compare(i, n, text, i, n) == 0);
        }
    }
}

// TextToInt reads ASCII as strtoll does, saturating to the int range, and
// full-width forms and the ideographic space as their ASCII twins.
void CheckToInt(const Text& text) {
    // Builds the same number in two spellings from the text's leading ASCII part. The copy stops
    // at a zero byte because strtoll would stop there as well.
    Text ascii, fullWidth;
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80 || c == 0) break;
        ascii += c;
        if (c == ' ') {
            fullWidth += "\xA1\xA1";
        } else if (c >= 0x21 && c <= 0x7E) {
            fullWidth += '\xA3';
            // Maps 0x21..0x7E onto second bytes A1..FE: "5" is 0x35, and 0x35 - 0x21 + 0xA1 =
            // 0xB5, giving A3 B5.
            fullWidth += static_cast<char>(c - 0x21 + 0xA1);
        } else {
            fullWidth += c;
        }
    }
    // strtoll itself saturates at the long long range, so even twenty nines come back as a large
    // value that the clamp turns into INT_MAX. Text without digits gives 0.
    const long long value = std::strtoll(ascii.c_str(), nullptr, 10);
    const int expected = static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
    FUZZ_CHECK(TextToInt(ascii) == expected);
    FUZZ_CHECK(TextToInt(fullWidth) == expected);
}

void CheckDoubleByte(const Text& text) {
    // n counts the bytes left without spaces, yet the test looks at the first n bytes of the
    // original text. For 20 B0 A1, n is 2 and the bytes looked at are 20 B0, so the result is
    // false. As n never exceeds the text's size, begin() + n stays in range.
    const size_t n = reference::RemoveSpaces(text).size();
    const bool bytes = n >= 2 && std::all_of(text.begin(), text.begin() + n, [](char c) {
                           return static_cast<unsigned char>(c) >= 0x80;
                       });
    FUZZ_CHECK(IsDoubleByteText(text) == bytes);
    const Bytes wide = AnsiToWide(text, true);
    // Here the units of the whole text count, spaces included, so one space anywhere makes the
    // result false.
    bool han = n >= 2 && !wide.empty();
    for (size_t i = 0; i + 1 < wide.size(); i += 2) {
        const unsigned unit = wide[i] | wide[i + 1] << 8;
        han = han && unit >= 0x4E00 && unit <= 0x9FA5;
    }
    FUZZ_CHECK(IsDoubleByteText(text, true) == han);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size, 3);
    const bool ignoreCase = in.Flag(0, 0);
    // Separate flags decide whether start and count are passed at all, so a missing value is
    // tested as well as a given one.
    const std::optional<int> start = in.Flag(0, 1) ? std::optional<int>(in.Int(1)) : std::nullopt;
    const std::optional<int> count = in.Flag(0, 2) ? std::optional<int>(in.Int(2)) : std::nullopt;
    const Text text = in.Field();
    const Text needle = in.Field();
    const Text replacement = in.Field();

    const int found = TextFind(text, needle, start, ignoreCase);
    FUZZ_CHECK(found == reference::Find(text, needle, start, ignoreCase));
    if (found != -1) {
        // Find starts its walk at the start offset, so the character check must begin there too.
        // Positions are 1-based: with start 3, from is 2 and found is at least 3.
        const size_t from = reference::StartOffset(start);
        FUZZ_CHECK(static_cast<size_t>(found) - 1 >= from);
        FUZZ_CHECK(static_cast<size_t>(found) - 1 + needle.size() <= text.size());
        FUZZ_CHECK(IsCharacterStart(text, from, static_cast<size_t>(found) - 1));
    }
    // For the reverse search start is an end: the match must lie wholly within the first start - 1
    // bytes. The walk still begins at offset 0, hence the 0 passed to IsCharacterStart.
    const int last = TextFindReverse(text, needle, start, ignoreCase);
    FUZZ_CHECK(last == reference::FindReverse(text, needle, start, ignoreCase));
    if (last != -1) FUZZ_CHECK(IsCharacterStart(text, 0, static_cast<size_t>(last) - 1));

    // TextReplace takes the opposite flag, case-sensitive, so ignoreCase is negated to match the
    // search above.
    const Text replaced = TextReplace(text, needle, replacement, start, count, !ignoreCase);
    FUZZ_CHECK(replaced ==
               reference::Replace(text, needle, replacement, start, count, !ignoreCase));
    // Holds because find and replace share the same start, walk and case rule; an empty needle
    // gives -1 and leaves the text alone.
    if (found == -1) FUZZ_CHECK(replaced == text);

    const TextArray pieces = TextSplit(text, needle, count);
    FUZZ_CHECK(pieces == reference::Split(text, needle, count));
    // A count would drop the text after the last piece, so joining works without one. "a,b,"
    // splits into "a" and "b", and the joined "a,b" lacks just the final comma.
    if (!count && !needle.empty() && !text.empty()) {
        // Joined again, the pieces give the text, less a final delimiter.
        Text joined;
        for (size_t i = 0; i < pieces.size(); ++i) joined += (i ? needle : "") + pieces[i];
        FUZZ_CHECK(joined == text || joined + needle == text);
    }

    FUZZ_CHECK(TextTrim(text) == reference::Trim(text));
    FUZZ_CHECK(TextRemoveSpaces(text) == reference::RemoveSpaces(text));
    CheckCase(text);
    CheckToInt(text);
    CheckDoubleByte(text);

    if (start) {
        const int n = *start;
        // Any int written in decimal must read back as itself, negative ones included.
        FUZZ_CHECK(TextToInt(std::to_string(n)) == n);
        // count bounds the result in bytes; zero or a negative count must give an empty text.
        FUZZ_CHECK(TextMid(text, n, count.value_or(1)).size() <=
                   static_cast<size_t>(std::max(count.value_or(1), 0)));
    }
    return 0;
}
