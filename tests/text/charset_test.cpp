// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "text/charset.h"

#include <gtest/gtest.h>

#include "samples.h"

namespace {

// Checks DecodeCharset against a table of exact bytes, covering character set names, byte-order
// marks, positions, zeros and input that cannot be converted. A single loop passes the fields of a
// row to the function and prints the row's reason on a mismatch. Failure has no signal of its own
// here: an unknown name or a negative position is expected to give the same empty bytes as an
// empty input.
struct CharsetCase {
    const char* reason;
    Bytes in;
    Text from, to;
    // Counts bytes of the output, mark included; nullopt keeps the mark.
    std::optional<int> readPosition;
    Bytes expected;
};

// The same character, U+4E2D, in UTF-8 and in 936.
const Bytes kUtf8Zhong = B({0xE4, 0xB8, 0xAD});
const Bytes kGbkZhong = B({0xD6, 0xD0});

TEST(DecodeCharset, Table) {
    // The position rows share one output, EF BB BF E4 B8 AD. Position 3 leaves the character, 4
    // cuts into it and leaves B8 AD, and 6 or 60 leaves nothing. Rows with a zero inside a name or
    // the data need explicit lengths or byte lists.
    const CharsetCase cases[] = {
        {"UTF-8 to GBK by default", kUtf8Zhong, "", "", std::nullopt, kGbkZhong},
        {"ASCII passes", B("abc"), "", "", std::nullopt, B("abc")},
        {"empty", {}, "", "", std::nullopt, {}},
        {"a leading byte-order mark is dropped", B({0xEF, 0xBB, 0xBF, 0xE4, 0xB8, 0xAD}), "", "",
         std::nullopt, kGbkZhong},
        {"only a leading mark is dropped", B({0x61, 0xEF, 0xBB, 0xBF}), "", "", std::nullopt,
         B({0x61, 0x3F})},
        {"writing UTF-8 starts with its mark", kGbkZhong, "GBK", "UTF-8", std::nullopt,
         B({0xEF, 0xBB, 0xBF, 0xE4, 0xB8, 0xAD})},
        {"readPosition skips the mark", kGbkZhong, "GBK", "UTF-8", 3, kUtf8Zhong},
        {"readPosition counts bytes", kGbkZhong, "GBK", "UTF-8", 4, B({0xB8, 0xAD})},
        {"readPosition at the end", kGbkZhong, "GBK", "UTF-8", 6, {}},
        {"readPosition beyond the end", kGbkZhong, "GBK", "UTF-8", 60, {}},
        {"a negative readPosition fails", kGbkZhong, "GBK", "UTF-8", -1, {}},
        {"writing Unicode starts with FF FE", kGbkZhong, "GBK", "Unicode", std::nullopt,
         B({0xFF, 0xFE, 0x2D, 0x4E})},
        {"reading Unicode drops its mark", B({0xFF, 0xFE, 0x2D, 0x4E}), "Unicode", "", std::nullopt,
         kGbkZhong},
        {"Unicode without a mark", B({0x2D, 0x4E}), "unicode", "GBK", std::nullopt, kGbkZhong},
        {"names ignore case", kUtf8Zhong, "utf-8", "gbk", std::nullopt, kGbkZhong},
        {"what 936 cannot hold is \"?\" even from UTF-8 to UTF-8", B({0xED, 0x95, 0x9C, 0x61}),
         "UTF-8", "UTF-8", 3, B({0x3F, 0x61})},
        {"malformed UTF-8 becomes \"?\"", B({0x61, 0xFF, 0x62}), "", "", std::nullopt,
         B({0x61, 0x3F, 0x62})},
        {"the pass through a zero-terminated Text ends at a zero", B({0x61, 0x00, 0x62}), "", "",
         std::nullopt, B({0x61})},
        {"an unknown source name", kUtf8Zhong, "no-such-set", "", std::nullopt, {}},
        {"an unknown target name", kUtf8Zhong, "", "no-such-set", std::nullopt, {}},
        {"a name with a zero byte is unknown",
         kUtf8Zhong,
         Text("UTF-8\0x", 7),
         "",
         std::nullopt,
         {}},
        {"GBK second bytes that look like ASCII", B({0x81, 0x5C, 0x81, 0x7C, 0x81, 0x61}), "GBK",
         "UTF-8", 3, B({0xE4, 0xB9, 0x97, 0xE4, 0xBA, 0x85, 0xE4, 0xB9, 0xA4})},
        {"another known set: Big5 to GBK", B({0xA4, 0xA4}), "Big5", "GBK", std::nullopt, kGbkZhong},
    };
    // EXPECT rather than ASSERT, so one failing row does not hide the rows after it.
    for (const CharsetCase& c : cases)
        EXPECT_EQ(DecodeCharset(c.in, c.from, c.to, c.readPosition), c.expected) << c.reason;
}

}  // namespace
