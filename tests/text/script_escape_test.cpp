// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "text/script_escape.h"

#include <gtest/gtest.h>

#include "samples.h"

namespace {

// Feeds text to ScriptEscape and compares the result with its percent-escaped form. The input is
// read as the inside of an apostrophe-quoted script literal: escapes such as \x41 are decoded, and
// the resulting characters come out as themselves, as %XX or as %uXXXX. The options then turn some
// of those codes back or put other text in place of %u. Input that would break the literal, such
// as a line feed or a final lone backslash, gives the empty text.
struct EscapeCase {
    const char* reason;
    Text text;
    // Each switch turns back its own group: brackets restores the likes of %28 and %29,
    // punctuation the colon, comma and double quote. With both off, "a:b" stays "a%3Ab".
    bool brackets = false, punctuation = false;
    // Stands in for "%u" in the output. Right quotes are turned into apostrophes after this step,
    // so kRightQuote as the replacement gives '4E2D.
    Text replacement = "";
    // Empty stands for refused input as well as for empty input, so the result alone does not tell
    // them apart.
    Text expected;
};

// Octal 101 is 65, "A", and three digits are the limit, so the last 1 of \1011 is plain text.
// Octal 477 would be 319, above 255, so only 47 is taken: 39, the apostrophe, then a plain 7. An
// apostrophe made this way stays %27, while one written in the input becomes %u2019.
TEST(ScriptEscape, Table) {
    // An ordinary apostrophe becomes U+2019 and so cannot close the literal. A 0x27 directly after
    // 0x81 or 0x80 is not changed, closes the literal early and gives the empty text.
    const EscapeCase cases[] = {
        {.reason = "one character", .text = kZhong, .expected = "%u4E2D"},
        {.reason = "two characters", .text = kZhong + kWen, .expected = "%u4E2D%u6587"},
        {.reason = "a space", .text = "a b", .expected = "a%20b"},
        {.reason = "the seven copied punctuation characters",
         .text = "a+b/c@*_-.",
         .expected = "a+b/c@*_-."},
        {.reason = "an apostrophe becomes U+2019 first", .text = "it's", .expected = "it%u2019s"},
        {.reason = "brackets", .text = "(a)", .expected = "%28a%29"},
        {.reason = "brackets turned back",
         .text = "{[(a)]}",
         .brackets = true,
         .expected = "{[(a)]}"},
        {.reason = "punctuation", .text = "a:b", .expected = "a%3Ab"},
        {.reason = "punctuation turned back",
         .text = "a:b,\"c\"",
         .punctuation = true,
         .expected = "a:b,\"c\""},
        {.reason = "a replacement for %u",
         .text = kZhong,
         .replacement = "\\u",
         .expected = "\\u4E2D"},
        {.reason = "a blank replacement is ignored",
         .text = kZhong,
         .replacement = " ",
         .expected = "%u4E2D"},
        {.reason = "the replacement %u changes nothing",
         .text = kZhong,
         .replacement = "%u",
         .expected = "%u4E2D"},
        {.reason = "a right quote brought in by the replacement becomes an apostrophe",
         .text = kZhong,
         .replacement = kRightQuote,
         .expected = "'4E2D"},
        {.reason = "empty", .text = "", .expected = ""},
        // The literal is read by the script language's rules.
        {.reason = "two backslashes are one backslash", .text = "a\\\\b", .expected = "a%5Cb"},
        {.reason = "a final lone backslash leaves the literal open",
         .text = "ab\\",
         .expected = ""},
        {.reason = "an escaped backslash at the end is fine",
         .text = "ab\\\\",
         .expected = "ab%5C"},
        {.reason = "a line feed inside", .text = "a\nb", .expected = ""},
        {.reason = "a carriage return inside", .text = "a\rb", .expected = ""},
        {.reason = "a backslash before a line feed", .text = "a\\\nb", .expected = ""},
        {.reason = "a backslash second byte is not a backslash",
         .text = kNori,
         .expected = "%u4E57"},
        {.reason = "nor at the end", .text = "a" + kNori, .expected = "a%u4E57"},
        {.reason = "single-character escapes",
         .text = "\\b\\t\\n\\v\\f\\r",
         .expected = "%08%09%0A%0B%0C%0D"},
        {.reason = "escaped quotes", .text = "\\\"", .expected = "%22"},
        {.reason = "\\0 is NUL", .text = "\\0", .expected = "%00"},
        {.reason = "\\xHH", .text = "\\x41\\x7e", .expected = "A%7E"},
        {.reason = "a malformed \\x stands for the letter", .text = "\\x4g", .expected = "x4g"},
        {.reason = "\\uHHHH", .text = "\\u4e2d", .expected = "%u4E2D"},
        {.reason = "a malformed \\u stands for the letter", .text = "\\u12", .expected = "u12"},
        {.reason = "legacy octal, three digits", .text = "\\101\\1011", .expected = "AA1"},
        {.reason = "legacy octal starting 4-7 takes two digits",
         .text = "\\477",
         .expected = "%277"},
        {.reason = "\\8 and \\9 are the digits", .text = "\\8\\9", .expected = "89"},
        {.reason = "any other escaped character is itself",
         .text = "\\q\\" + kZhong,
         .expected = "q%u4E2D"},
        {.reason = "an escaped apostrophe is the right quote", .text = "\\'", .expected = "%u2019"},
        {.reason = "the euro byte", .text = G({0x80}), .expected = "%u20AC"},
        {.reason = "an apostrophe after a lead byte would close the literal",
         .text = G({0x81, 0x27}) + "+1+" + G({0x81, 0x27}),
         .expected = ""},
        {.reason = "so would one after the euro byte", .text = G({0x80, 0x27}), .expected = ""},
        {.reason = "a zero byte cuts the statement", .text = Text("a\0b", 3), .expected = ""},
    };
    for (const EscapeCase& c : cases)
        EXPECT_EQ(ScriptEscape(c.text, c.brackets, c.punctuation, c.replacement), c.expected)
            << c.reason;
}

}  // namespace
