// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "http/headers.h"

#include <gtest/gtest.h>

namespace {

struct NormaliseCase {
    const char* in;
    const char* out;
    const char* why;
};

const NormaliseCase kNormalise[] = {
    {"content-type: text/html\r\nuser-agent: X", "Content-Type: text/html\r\nUser-Agent: X",
     "two lines"},
    {"x-forwarded-for: 1\r\n", "X-Forwarded-For: 1", "trailing CR LF dropped"},
    {"a line without colon\r\nx: 1", "X: 1", "non-header line dropped"},
    {"no colon\r\nnone either", "", "only non-header lines"},
    {"", "", "empty block"},
    {"\r\n\r\nx: 1\r\n\r\n", "X: 1", "empty lines dropped"},
    {"a:b:c", "A:b:c", "only the text before the first colon is a name"},
    {"x--y: 1", "X--Y: 1", "empty word between dashes"},
    {"-x: 1", "-X: 1", "leading dash"},
    {"x-: 1", "X-: 1", "trailing dash survives the split"},
    {"x--: 1", "X--: 1", "two trailing dashes"},
    {"ETag: 1", "ETag: 1", "nothing is lowered"},
    {"WWW-Authenticate: 1", "WWW-Authenticate: 1", "upper case stays"},
    {" x: 1", " x: 1", "a space is the first character of the name"},
    {"a: 1\nb: 2", "A: 1\nb: 2", "LF alone does not split lines"},
    {": v", ": v", "empty name"},
    {"x-y: a-b value", "X-Y: a-b value", "the value is untouched"},
    {"\xD6\xD0-x: 1", "\xD6\xD0-X: 1", "a double-byte first character passes through"},
    {"1-a: 2", "1-A: 2", "a digit is not a letter"},
};

TEST(Headers, NormaliseHeaderNames) {
    for (const auto& c : kNormalise) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(NormaliseHeaderNames(c.in), c.out);
    }
}

struct WordCase {
    const char* in;
    const char* out;
};

const WordCase kWords[] = {
    {"", ""},
    {"a", "A"},
    {"abc", "Abc"},
    {"Abc", "Abc"},
    {"aBC", "ABC"},
    {"1a", "1a"},
    {"\xD6\xD0", "\xD6\xD0"},
    {"\xC4\xE3"
     "a",
     "\xC4\xE3"
     "a"},
};

TEST(Headers, CapitaliseWord) {
    for (const auto& c : kWords) EXPECT_EQ(CapitaliseWord(c.in), c.out) << c.in;
}

const WordCase kValues[] = {
    {"User-Agent:   Foo Bar  ", "Foo Bar"},
    {"no colon", ""},
    {"a: 1\r\nb: 2", "1\r\nb: 2"},
    {"a:\t1\t", "\t1\t"},
    {"a:", ""},
    {"a: \xA1\xA1x\xA1\xA1", "x"},
    {":x:y", "x:y"},
};

TEST(Headers, HeaderValue) {
    for (const auto& c : kValues) EXPECT_EQ(HeaderValue(c.in), c.out) << c.in;
}

}  // namespace
