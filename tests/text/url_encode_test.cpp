// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "text/url_encode.h"

#include <gtest/gtest.h>

#include "samples.h"

namespace {

struct UrlCase {
    const char* reason;
    Text text;
    bool keepSafe, toUtf8;
    Text expected;
};

TEST(UrlEncode, Table) {
    const UrlCase cases[] = {
        {"UTF-8 with the safe set", kZhong, true, true, "%E4%B8%AD"},
        {"UTF-8 without it", kZhong, false, true, "%E4%B8%AD"},
        {"936 bytes", kZhong, true, false, "%D6%D0"},
        {"a space is '+' in both sets", "a b", true, false, "a+b"},
        {"no safe set escapes letters", "a b", false, false, "%61+%62"},
        {"the safe set", "A-z_0.9'()*", true, false, "A-z_0.9'()*"},
        {"not safe", "!~/?&=%:", true, false, "%21%7E%2F%3F%26%3D%25%3A"},
        {"control characters, two upper-case digits", "\n\x7F", true, false, "%0A%7F"},
        {"empty", "", true, true, ""},
        {"byte by byte: an 'a' second byte is a safe byte", kTrailA + kNori, true, false,
         "%81a%81%5C"},
    };
    for (const UrlCase& c : cases)
        EXPECT_EQ(UrlEncode(c.text, c.keepSafe, c.toUtf8), c.expected) << c.reason;
}

TEST(PercentEncodeBytes, ZeroBytesLeaveNoTrace) {
    EXPECT_EQ(PercentEncodeBytes(B({0x61, 0x00, 0x62}), true), "ab");
    EXPECT_EQ(PercentEncodeBytes(B({0x00}), false), "");
    EXPECT_EQ(PercentEncodeBytes(B({0xFF, 0x80}), true), "%FF%80");
}

}  // namespace
