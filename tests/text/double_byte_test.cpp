// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "text/double_byte.h"

#include <gtest/gtest.h>

#include "samples.h"

namespace {

// Runs each sample through IsDoubleByteText in both modes, the default one and the one chosen by
// passing true, and checks the two answers from a single row. Side by side they show where the
// modes part: G({0x80}) + kZhong passes the byte test but not the pattern test, and kNori + kJue +
// kTrailA does the reverse.
struct DoubleByteCase {
    const char* reason;
    Text text;
    bool byteTest;
    bool patternTest;
};

TEST(IsDoubleByteText, BothModes) {
    const DoubleByteCase cases[] = {
        {"empty", "", false, false},
        {"one byte", "a", false, false},
        {"one character", kZhong, true, true},
        {"two characters", kZhong + kWen, true, true},
        {"a letter after", kZhong + "a", false, false},
        {"a letter before", "a" + kZhong, false, false},
        {"full-width punctuation passes only the byte test", kFullComma, true, false},
        {"the ideographic space alone is removed first", kIdeoSpace, false, false},
        {"a trailing space: only the first two bytes are tested", kZhong + " ", true, false},
        {"second bytes that look like ASCII", kNori + kJue + kTrailA, false, true},
        {"the euro byte and a character", G({0x80}) + kZhong, true, false},
        {"a lone lead byte after a character", kZhong + "\xB0", true, false},
        {"an ideograph outside U+4E00..U+9FA5", G({0xFD, 0x9C}), true, false},  // 郎 U+F92C
    };
    for (const DoubleByteCase& c : cases) {
        // EXPECT_EQ lets the loop go on, so the reason is what tells several failing rows apart.
        EXPECT_EQ(IsDoubleByteText(c.text), c.byteTest) << c.reason;
        EXPECT_EQ(IsDoubleByteText(c.text, true), c.patternTest) << c.reason;
    }
}

}  // namespace
