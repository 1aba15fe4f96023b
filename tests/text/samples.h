// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Code page 936 byte forms of the characters the text tests use, and the one
// table of round trips 936 <-> UTF-16 <-> UTF-8 that several checks share.
#pragma once

#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>

#include "text/types.h"

inline Text G(std::initializer_list<unsigned char> bytes) {
    return Text(bytes.begin(), bytes.end());
}
inline Bytes B(std::initializer_list<unsigned char> bytes) {
    return Bytes(bytes);
}
inline Bytes B(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

inline const Text kZhong = G({0xD6, 0xD0});        // 中 U+4E2D
inline const Text kWen = G({0xCE, 0xC4});          // 文 U+6587
inline const Text kNori = G({0x81, 0x5C});         // 乗 U+4E57: its second byte is a backslash
inline const Text kJue = G({0x81, 0x7C});          // 亅 U+4E85: its second byte is "|"
inline const Text kTrailA = G({0x81, 0x61});       // 乤 U+4E64: its second byte is "a"
inline const Text kTrailUpperA = G({0x81, 0x41});  // 丄 U+4E04: its second byte is "A"
inline const Text kIdeoSpace = G({0xA1, 0xA1});    // 　 U+3000
inline const Text kFullComma = G({0xA3, 0xAC});    // ， U+FF0C
inline const Text kRightQuote = G({0xA1, 0xAF});   // ’ U+2019
inline const Text kAh = G({0xB0, 0xA1});           // 啊 U+554A

struct RoundTrip {
    const char* reason;
    std::optional<Text> gbk;  // the 936 form, when the characters have one
    Bytes wide;               // UTF-16LE, without a terminating unit
    Bytes utf8;               // what AnsiToUtf8(gbk) gives, and the UTF-8 of wide
    Text gbkOfWide;           // what WideToAnsi(wide) gives
};

// A test name made of the reason's letters and digits.
inline std::string RoundTripName(const RoundTrip& r) {
    std::string name;
    bool upper = true;
    for (const char* c = r.reason; *c; ++c) {
        const bool alnum =
            (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9');
        if (!alnum) {
            upper = true;
            continue;
        }
        name.push_back(upper && *c >= 'a' && *c <= 'z' ? static_cast<char>(*c - 32) : *c);
        upper = false;
    }
    return name;
}

inline std::ostream& operator<<(std::ostream& os, const RoundTrip& r) {
    return os << r.reason;
}

inline const RoundTrip kRoundTrips[] = {
    {"empty", Text(), {}, {}, ""},
    {"a Text ends at an embedded zero", Text("a\0b", 3), B({0x61, 0x00}), B({0x61}), "a"},
    {"ASCII passes unchanged", Text("Hello, ~world!"),
     B(std::string("H\0e\0l\0l\0o\0,\0 \0~\0w\0o\0r\0l\0d\0!\0", 28)), B("Hello, ~world!"),
     "Hello, ~world!"},
    {"Chinese", kZhong + kWen, B({0x2D, 0x4E, 0x87, 0x65}), B({0xE4, 0xB8, 0xAD, 0xE6, 0x96, 0x87}),
     kZhong + kWen},
    {"second bytes that look like ASCII", kNori + kJue + kTrailA,
     B({0x57, 0x4E, 0x85, 0x4E, 0x64, 0x4E}),
     B({0xE4, 0xB9, 0x97, 0xE4, 0xBA, 0x85, 0xE4, 0xB9, 0xA4}), kNori + kJue + kTrailA},
    {"full-width forms and the ideographic space",
     G({0xA3, 0xB1, 0xA3, 0xC1, 0xA3, 0xAC, 0xA1, 0xA1}),
     B({0x11, 0xFF, 0x21, 0xFF, 0x0C, 0xFF, 0x00, 0x30}),
     B({0xEF, 0xBC, 0x91, 0xEF, 0xBC, 0xA1, 0xEF, 0xBC, 0x8C, 0xE3, 0x80, 0x80}),
     G({0xA3, 0xB1, 0xA3, 0xC1, 0xA3, 0xAC, 0xA1, 0xA1})},
    {"the single byte 0x80 is the euro sign", G({0x80}), B({0xAC, 0x20}), B({0xE2, 0x82, 0xAC}),
     G({0x80})},
    {"characters that 936 cannot hold become one \"?\" each", std::nullopt,
     B({0x5C, 0xD5, 0x3D, 0xD8, 0x00, 0xDE}), B({0xED, 0x95, 0x9C, 0xF0, 0x9F, 0x98, 0x80}), "??"},
    {"a lone lead byte at the end reads as U+FFFD", Text("a\xB0"), B({0x61, 0x00, 0xFD, 0xFF}),
     B({0x61, 0xEF, 0xBF, 0xBD}), "a?"},
};
