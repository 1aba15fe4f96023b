// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "text/url_encode.h"

#include "text/code_page.h"
#include "text/primitives.h"

namespace {

// Bytes from 0x80 up match no range, so each byte of a multibyte character is escaped even with
// keepSafe.
bool IsSafe(unsigned char c) {
    return (c >= 0x27 && c <= 0x2A) || c == '-' || c == '.' || (c >= '0' && c <= '9') ||
           (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z');
}

}  // namespace

Text PercentEncodeBytes(const Bytes& bytes, bool keepSafe) {
    static const char kHex[] = "0123456789ABCDEF";
    Text out;
    // Three characters per byte is the most the loop can append.
    out.reserve(bytes.size() * 3);
    // Unsigned keeps c >> 4 within 0 to 15 as an index: 0xD6 gives "%D6".
    for (unsigned char c : bytes) {
        if (c == 0) continue;
        if (keepSafe && IsSafe(c)) {
            out.push_back(static_cast<char>(c));
        } else if (c == ' ') {
            // A literal '+' is outside IsSafe and becomes "%2B", so it stays distinct from a
            // space.
            out.push_back('+');
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

Text UrlEncode(const Text& text, bool keepSafe, bool toUtf8) {
    return PercentEncodeBytes(toUtf8 ? AnsiToUtf8(text) : TextToBytes(text), keepSafe);
}
