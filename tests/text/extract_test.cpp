// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "text/extract.h"

#include <gtest/gtest.h>

#include "samples.h"
#include "text/primitives.h"

namespace {

struct BetweenAllCase {
    const char* reason;
    Text text, front, back;
    bool ignoreCase = false;
    int maxLength = 0;
    Text prefix = "", suffix = "";
    bool includeFront = false, includeBack = false;
    int start = 0;
    TextArray expected;
    int maxCount = 0;
};

TEST(TextBetweenAll, Table) {
    const BetweenAllCase cases[] = {
        {.reason = "every piece",
         .text = "<b>x</b><b>y</b>",
         .front = "<b>",
         .back = "</b>",
         .expected = {"x", "y"}},
        {.reason = "prefix and suffix",
         .text = "<b>x</b>",
         .front = "<b>",
         .back = "</b>",
         .prefix = "[",
         .suffix = "]",
         .expected = {"[x]"}},
        {.reason = "both markers kept",
         .text = "<b>x</b>",
         .front = "<b>",
         .back = "</b>",
         .includeFront = true,
         .includeBack = true,
         .expected = {"<b>x</b>"}},
        {.reason = "markers outside prefix and suffix",
         .text = "<b>x</b>",
         .front = "<b>",
         .back = "</b>",
         .prefix = "[",
         .suffix = "]",
         .includeFront = true,
         .includeBack = true,
         .expected = {"<b>[x]</b>"}},
        {.reason = "an empty piece",
         .text = "<b></b>",
         .front = "<b>",
         .back = "</b>",
         .expected = {""}},
        {.reason = "a front between front and back starts an overlapping piece",
         .text = "<b>x<b>y</b>",
         .front = "<b>",
         .back = "</b>",
         .expected = {"x<b>y", "y"}},
        {.reason = "only items shorter than maxLength",
         .text = "<b>ab</b><b>a</b>",
         .front = "<b>",
         .back = "</b>",
         .maxLength = 2,
         .expected = {"a"}},
        {.reason = "a negative maxLength lets nothing through",
         .text = "<b>a</b>",
         .front = "<b>",
         .back = "</b>",
         .maxLength = -1,
         .expected = {}},
        {.reason = "maxCount ends the search after that many pieces",
         .text = "<b>x</b><b>y</b><b>z</b>",
         .front = "<b>",
         .back = "</b>",
         .expected = {"x", "y"},
         .maxCount = 2},
        {.reason = "maxCount counts the pieces left out too",
         .text = "<b>long</b><b>y</b><b>z</b>",
         .front = "<b>",
         .back = "</b>",
         .maxLength = 3,
         .expected = {"y"},
         .maxCount = 2},
        {.reason = "overlapping fronts share one back, each piece to it",
         .text = "<b><b><b>x</b><b>y</b>",
         .front = "<b>",
         .back = "</b>",
         .expected = {"<b><b>x", "<b>x", "x", "y"}},
        {.reason = "a front ending in a lead byte: each back looked for afresh",
         .text = "\xD6\xD0"
                 "a\xD6"
                 "b|"
                 "\xD6"
                 "c|",
         .front = "\xD6",
         .back = "|",
         .expected = {"\xD0"
                      "a\xD6"
                      "b",
                      "b", "c"}},
        {.reason = "a missing back marker ends the search",
         .text = "<b>x</b><b>y",
         .front = "<b>",
         .back = "</b>",
         .expected = {"x"}},
        {.reason = "folded markers",
         .text = "<B>x</b><b>y</B>",
         .front = "<b>",
         .back = "</b>",
         .ignoreCase = true,
         .expected = {"x", "y"}},
        {.reason = "exact markers by default",
         .text = "<B>x</b><b>y</B>",
         .front = "<b>",
         .back = "</b>",
         .expected = {}},
        {.reason = "a start after the first front",
         .text = "<b>x</b><b>y</b>",
         .front = "<b>",
         .back = "</b>",
         .start = 2,
         .expected = {"y"}},
        {.reason = "markers are not found on second bytes",
         .text = kNori + "\\x\\" + kNori + "\\",
         .front = "\\",
         .back = "\\",
         .expected = {"x", kNori}},
        {.reason = "Chinese words between the page's markers",
         .text = "<a href=\"?cf=zuci&ptype=term\">" + kZhong + kWen +
                 "</a> <a href=\"?cf=zuci&ptype=term\">" + kWen + kZhong + "</a>",
         .front = "cf=zuci&ptype=term\">",
         .back = "</a>",
         .expected = {kZhong + kWen, kWen + kZhong}},
    };
    for (const BetweenAllCase& c : cases) {
        TextArray results = {"left over"};
        const int count =
            TextBetweenAll(c.text, c.front, c.back, results, c.ignoreCase, c.maxLength, c.prefix,
                           c.suffix, c.includeFront, c.includeBack, c.start, c.maxCount);
        EXPECT_EQ(results, c.expected) << c.reason;
        EXPECT_EQ(count, ArrayCount(results)) << c.reason;
    }
}

TEST(TextBetweenAll, NoFrontMarkerClearsTheResults) {
    TextArray results = {"a", "b"};
    EXPECT_EQ(TextBetweenAll("abc", "<b>", "</b>", results), 0);
    EXPECT_TRUE(results.empty());
}

TEST(TextBetweenAll, EmptyFrontGivesNothingAndEnds) {
    TextArray results = {"a"};
    EXPECT_EQ(TextBetweenAll("abc", "", "c", results), 0);
    EXPECT_TRUE(results.empty());
}

TEST(TextBetweenAll, ProcessesEventsThreeTimesPerPiece) {
    int calls = 0;
    SetProcessEventsHook([&] { ++calls; });
    TextArray results;
    // The second piece is too long for the results but was still found.
    TextBetweenAll("<b>x</b><b>long</b><b></b>", "<b>", "</b>", results, false, 3);
    SetProcessEventsHook(nullptr);
    EXPECT_EQ(results, (TextArray{"x", ""}));
    EXPECT_EQ(calls, 9);
}

TEST(TextBetweenAll, AHandlerRunInsideTheEventsDoesNotDisturbTheExtraction) {
    // A click handled inside ProcessEvents runs a nested extraction of its own.
    TextArray nested;
    int depth = 0;
    SetProcessEventsHook([&] {
        if (depth++ == 0) TextBetweenAll("[p][q]", "[", "]", nested);
        --depth;
    });
    TextArray results;
    const int count = TextBetweenAll("<b>x</b><b>y</b>", "<b>", "</b>", results);
    SetProcessEventsHook(nullptr);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(results, (TextArray{"x", "y"}));
    EXPECT_EQ(nested, (TextArray{"p", "q"}));
}

struct BetweenCase {
    const char* reason;
    Text text, front, back;
    int start;
    bool ignoreCase;
    Text expected;
};

TEST(TextBetween, Table) {
    const Text quote = Text("#").append(G({0xD2, 0xFD, 0xBA, 0xC5}));  // "#引号"
    const BetweenCase cases[] = {
        {"a header value", "User-Agent: abc\r\n", "User-Agent:", "\r\n", 0, false, " abc"},
        {"the quote placeholder in both markers", "say \"x\" now", quote, quote, 0, false, "x"},
        {"the placeholder inside a longer marker", "a href=\"u\" b", "href=" + quote, quote, 0,
         false, "u"},
        {"a missing front", "abc", "x", "c", 0, false, ""},
        {"a missing back", "abc", "a", "x", 0, false, ""},
        {"the back is searched after the front", "c-a-c", "a", "c", 0, false, "-"},
        {"a start skips an earlier front", "a1;a2;", "a", ";", 2, false, "2"},
        {"folded", "HOST: x\r\n", "host:", "\r\n", 0, true, " x"},
        {"empty piece", "ab", "a", "b", 0, false, ""},
    };
    for (const BetweenCase& c : cases)
        EXPECT_EQ(TextBetween(c.text, c.front, c.back, c.start, c.ignoreCase), c.expected)
            << c.reason;
}

TEST(TextBetween, DefaultsSearchFromTheStartExactly) {
    EXPECT_EQ(TextBetween("Name=v; x", "Name=", ";"), "v");
}

struct BeforeCase {
    const char* reason;
    Text text, marker;
    int start;
    bool ignoreCase;
    Text expected;
};

TEST(TextBefore, Table) {
    const BeforeCase cases[] = {
        {"a header name", "Name: value", ": ", 0, false, "Name"},
        {"no marker", "abc", ":", 0, false, ""},
        {"-1 finds the last occurrence", "a:b:c", ":", -1, false, "a:b"},
        {"-2 searches only the first L-2 bytes", "a:b:c", ":", -2, false, "a"},
        {"-k beyond the length searches nothing", "a:b:c", ":", -9, false, ""},
        {"a forward start", "a:b:c", ":", 3, false, "a:b"},
        {"1 is the same as 0", "a:b:c", ":", 1, false, "a"},
        {"folded", "aXb", "x", 0, true, "a"},
        {"a marker at the start gives the empty text in front", ":a", ":", 0, false, ""},
        {"not on a second byte", kNori + "\\x", "\\", 0, false, kNori},
        {"backwards, not on a second byte", "\\" + kNori, "\\", -1, false, ""},
        {"the smallest start is safe", "a:b", ":", INT32_MIN, false, ""},
    };
    for (const BeforeCase& c : cases)
        EXPECT_EQ(TextBefore(c.text, c.marker, c.start, c.ignoreCase), c.expected) << c.reason;
}

}  // namespace
