// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "common/unicode.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <climits>

std::optional<std::u32string> DecodeUtf8(std::string_view text) {
    if (text.size() > INT32_MAX) return std::nullopt;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    std::u32string out;
    out.reserve(text.size());
    int32_t i = 0;
    while (i < length) {
        UChar32 c;
        // Gives a negative value for overlong forms, surrogates, values above
        // U+10FFFF and cut sequences.
        U8_NEXT(bytes, i, length, c);
        if (c < 0) return std::nullopt;
        out.push_back(static_cast<char32_t>(c));
    }
    return out;
}

std::u32string DecodeUtf8Leniently(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(std::min<size_t>(text.size(), INT32_MAX));
    std::u32string out;
    out.reserve(text.size());
    int32_t i = 0;
    while (i < length) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c < 0) {
            c = bytes[start];
            i = start + 1;
        }
        out.push_back(static_cast<char32_t>(c));
    }
    return out;
}

std::string EncodeUtf8(std::u32string_view codePoints) {
    std::string out;
    out.reserve(codePoints.size() * 3);
    for (char32_t c : codePoints) {
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) continue;
        uint8_t buffer[U8_MAX_LENGTH];
        int32_t n = 0;
        U8_APPEND_UNSAFE(buffer, n, static_cast<UChar32>(c));
        out.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
    }
    return out;
}

bool IsCommonHan(char32_t c) {
    return c >= 0x4E00 && c <= 0x9FA5;
}
