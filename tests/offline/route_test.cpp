// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Which answer a request target asks for, read strictly.
#include "offline/answers/route.h"
#include "common/unicode.h"
#include "offline/answers/percent.h"
#include "route_cases.h"

#include <gtest/gtest.h>

namespace {

constexpr auto No = RouteKind::NotServed;

TEST(RouteTest, ServedFormsAndEverythingElse) {
    for (const RouteCase& c : RouteCases()) {
        SCOPED_TRACE(c.reason);
        const Route r = RouteRequest(c.target, c.scheme);
        EXPECT_EQ(r.kind, c.kind) << c.target;
        if (c.kind == RouteKind::Speech) {
            EXPECT_TRUE(r.text == c.text) << c.target;
        } else if (c.kind != No) {
            EXPECT_EQ(r.character, c.character) << c.target;
        }
    }
}

TEST(PercentDecodeTest, EscapesPlusAndMalformedInput) {
    struct Case {
        const char* in;
        bool plusIsSpace;
        std::optional<std::string> out;
    };
    const Case cases[] = {
        {"a%20b", false, "a b"},
        {"a+b", true, "a b"},
        {"a+b", false, "a+b"},
        {"%e4%B8%aD", false, "\xE4\xB8\xAD"},
        {"%", false, std::nullopt},
        {"%4", false, std::nullopt},
        {"%4g", false, std::nullopt},
        {"ab%", false, std::nullopt},
        {"", false, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(PercentDecode(c.in, c.plusIsSpace), c.out) << c.in;
}

TEST(Utf8Test, DecodesStrictlyAndEncodesBack) {
    struct Case {
        std::string bytes;
        std::optional<std::u32string> chars;
    };
    const Case cases[] = {
        {"\xE4\xB8\xAD", U"中"},
        {"a\xC2\xA7", U"a§"},
        {"\xF0\x9F\x98\x80", U"\U0001F600"},
        {"\xE4\xB8", std::nullopt},
        {"\xC0\x80", std::nullopt},
        {"\xE0\x80\xAF", std::nullopt},
        {"\xED\xA0\x80", std::nullopt},
        {"\xF4\x90\x80\x80", std::nullopt},
        {"\x80", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto got = DecodeUtf8(c.bytes);
        EXPECT_TRUE(got == c.chars) << c.bytes;
        if (c.chars) {
            EXPECT_EQ(EncodeUtf8(*c.chars), c.bytes);
        }
    }
}

}  // namespace
