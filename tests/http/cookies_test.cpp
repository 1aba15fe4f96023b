// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "http/cookies.h"

#include <gtest/gtest.h>

namespace {

struct MergeCase {
    const char* cookieText;
    const char* newCookies;
    const char* merged;
    const char* tidiedNew;
    const char* why;
};

const MergeCase kMerges[] = {
    {"a=1; b=2", "b=3", "b=3; a=1", "b=3", "a new value replaces the old one"},
    {"a=1; b=2", "b=deleted", "a=1", "b=deleted", "a deletion removes the cookie"},
    {"", "x=1; y=2", "x=1; y=2", "x=1; y=2", "no old cookies"},
    {"a=1;", "", "a=1", "", "final semicolon tidied away"},
    {"a=1; a=2", "", "a=1", "", "first old item of a name wins"},
    {"", "x=1; x=1", "x=1", "x=1; x=1", "exact repeats collapse"},
    {"", "x=1; x=2", "x=1; x=2", "x=1; x=2", "same name, other value: both kept"},
    {"A=1", "a=2", "a=2; A=1", "a=2", "names keep their letter case"},
    {"a=deleted; b=1", "", "b=1", "", "old deletions are dropped too"},
    {"k=undeleted", "", "k=undeleted", "", "only a whole =deleted ending counts"},
    {"a", "a=5", "a=5", "a=5", "an item without = is a name alone"},
    {"", "", "", "", "both empty"},
    {"  c=3 ; d=4  ", " e=5; ", "e=5; c=3 ; d=4", "e=5; ", "trimmed; a final ; gets its space"},
    {"a=1;b=2", "", "a=1;b=2", "", "a semicolon without space separates nothing"},
    {"a=1; b=2; c=3", "c=9; a=8", "c=9; a=8; b=2", "c=9; a=8",
     "response order first, then the rest"},
    {" a =1", "a=2", "a=2", "a=2", "names are trimmed before comparing"},
};

TEST(Cookies, MergeCookiesTable) {
    for (const auto& c : kMerges) {
        SCOPED_TRACE(c.why);
        Text cookieText = c.cookieText;
        Text newCookies = c.newCookies;
        EXPECT_EQ(MergeCookies(&cookieText, &newCookies), c.merged);
        EXPECT_EQ(cookieText, c.merged);
        EXPECT_EQ(newCookies, c.tidiedNew);
    }
}

TEST(Cookies, MergeWithoutPointersStillComputes) {
    Text fresh = "b=3";
    EXPECT_EQ(MergeCookies(nullptr, &fresh), "b=3");
    Text old = "a=1";
    EXPECT_EQ(MergeCookies(&old, nullptr), "a=1");
    EXPECT_EQ(old, "a=1");
}

TEST(Cookies, CookieName) {
    const std::pair<const char*, const char*> cases[] = {
        {"a=1", "a"},   {" a = 1", "a"}, {"a", "a"},           {"=1", ""},
        {"a=b=c", "a"}, {"", ""},        {"\xA1\xA1n=1", "n"},
    };
    for (const auto& [item, name] : cases) EXPECT_EQ(CookieName(item), name) << item;
}

TEST(Cookies, HasCookieName) {
    const TextArray list = {"a=1", "B=2", "c"};
    EXPECT_TRUE(HasCookieName(list, "a"));
    EXPECT_TRUE(HasCookieName(list, "B"));
    EXPECT_TRUE(HasCookieName(list, "c"));
    EXPECT_FALSE(HasCookieName(list, "b"));
    EXPECT_FALSE(HasCookieName(list, "a=1"));
    EXPECT_FALSE(HasCookieName({}, ""));
}

TEST(Cookies, RemoveDuplicateItems) {
    const struct {
        const char* text;
        const char* separator;
        const char* out;
    } cases[] = {
        {"a; b; a; c; b", "; ", "a; b; c"},
        {"", "; ", ""},
        {"x,x,,y,", ",", "x,,y"},
        {"a;b", "; ", "a;b"},
        {"same", "", "same"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RemoveDuplicateItems(c.text, c.separator), c.out) << c.text;
}

}  // namespace
