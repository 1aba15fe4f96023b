// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Code-page conversion: the shape of wide Bytes, the round trips between code
// page 936 and UTF-16, UTF-8 out of them, and the one-pass UTF-8 to 936 way
// against the converters. Input: raw bytes.
#include <string>
#include <string_view>

#include "fuzz_input.h"
#include "text/code_page.h"
#include "text/primitives.h"
#include "text/unicode_convert.h"

namespace {

std::u16string Units(const Bytes& wide) {
    std::u16string units;
    for (size_t i = 0; i + 1 < wide.size(); i += 2)
        units.push_back(static_cast<char16_t>(wide[i] | wide[i + 1] << 8));
    return units;
}

Bytes WideOf(std::u16string_view units) {
    Bytes out;
    for (char16_t u : units) {
        out.push_back(static_cast<unsigned char>(u & 0xFF));
        out.push_back(static_cast<unsigned char>(u >> 8));
    }
    return out;
}

// UTF-8 of UTF-16 units; at an unpaired surrogate false, or U+FFFD with replace.
bool Utf8Of(std::u16string_view units, Bytes& out, bool replace = false) {
    for (size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            if (!replace) return false;
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out.push_back(static_cast<unsigned char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<unsigned char>(0xC0 | c >> 6));
            out.push_back(static_cast<unsigned char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<unsigned char>(0xE0 | c >> 12));
            out.push_back(static_cast<unsigned char>(0x80 | (c >> 6 & 0x3F)));
            out.push_back(static_cast<unsigned char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<unsigned char>(0xF0 | c >> 18));
            out.push_back(static_cast<unsigned char>(0x80 | (c >> 12 & 0x3F)));
            out.push_back(static_cast<unsigned char>(0x80 | (c >> 6 & 0x3F)));
            out.push_back(static_cast<unsigned char>(0x80 | (c & 0x3F)));
        }
    }
    return true;
}

// Every character is ASCII or a lead byte 81..FE with a second byte 40..FE other than 7F.
bool IsWellFormedGbk(const Text& t) {
    for (size_t i = 0; i < t.size(); ++i) {
        const auto c = static_cast<unsigned char>(t[i]);
        if (c < 0x80) continue;
        if (c == 0x80 || c == 0xFF || i + 1 == t.size()) return false;
        const auto d = static_cast<unsigned char>(t[++i]);
        if (d < 0x40 || d == 0x7F || d == 0xFF) return false;
    }
    return true;
}

bool IsWellFormedUtf8(const Text& t) {
    const auto* p = reinterpret_cast<const unsigned char*>(t.data());
    const auto* end = p + t.size();
    while (p < end) {
        const unsigned c = *p;
        const int n = c < 0x80                 ? 0
                      : c >= 0xC2 && c <= 0xDF ? 1
                      : c >= 0xE0 && c <= 0xEF ? 2
                      : c >= 0xF0 && c <= 0xF4 ? 3
                                               : -1;
        if (n < 0 || end - p <= n) return false;
        for (int k = 1; k <= n; ++k)
            if ((p[k] & 0xC0) != 0x80) return false;
        if ((c == 0xE0 && p[1] < 0xA0) || (c == 0xED && p[1] > 0x9F) ||
            (c == 0xF0 && p[1] < 0x90) || (c == 0xF4 && p[1] > 0x8F))
            return false;
        p += n + 1;
    }
    return true;
}

void CheckOnePass(std::string_view raw) {
    Bytes fast = {'x'};
    FUZZ_CHECK(Utf8ToGbk(raw, fast));
    std::u16string decoded;
    std::string slow;
    FUZZ_CHECK(DecodeToUtf16(raw, "UTF-8", decoded) && EncodeFromUtf16(decoded, "GBK", slow));
    slow.resize(std::min(slow.size(), slow.find('\0')));
    FUZZ_CHECK(fast == TextToBytes("x" + slow));
}

void CheckWideShape(const Bytes& wide, const Text& source) {
    if (source.empty()) {
        FUZZ_CHECK(wide.empty());
        return;
    }
    FUZZ_CHECK(wide.size() >= 4 && wide.size() % 2 == 0);
    const std::u16string units = Units(wide);
    FUZZ_CHECK(units.back() == 0 && units.find(u'\0') == units.size() - 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Bytes bytes(data, data + size);
    const Text text = BytesToText(bytes);

    // 936 to UTF-16 and back.
    const Bytes wide = MultiByteToWide(bytes, 936);
    CheckWideShape(wide, text);
    FUZZ_CHECK(AnsiToWide(text) == wide);
    const Bytes bare = AnsiToWide(text, true);
    FUZZ_CHECK(bare == StripWideTerminator(wide));
    FUZZ_CHECK(StripWideTerminator(wide, true) == wide);
    std::u16string units = Units(bare);
    if (IsWellFormedGbk(text) && units.find(u'\xFFFD') == std::u16string::npos) {
        FUZZ_CHECK(TextToBytes(WideToAnsi(wide)) == TextToBytes(text));
        FUZZ_CHECK(WideToMultiByte(bare, 936) == TextToBytes(text));
    }
    Bytes utf8;
    if (Utf8Of(units, utf8)) FUZZ_CHECK(AnsiToUtf8(text) == utf8);

    // UTF-16 to 936 and back: exact wherever no character became "?". An odd
    // last byte is a unit of its own, with a zero high byte.
    Bytes even = bytes;
    if (even.size() % 2) even.push_back(0);
    std::u16string input = Units(even);
    input.resize(std::min(input.size(), input.find(u'\0')));
    const Bytes gbk = WideToMultiByte(bytes, 936);
    FUZZ_CHECK(gbk.empty() == input.empty());
    FUZZ_CHECK(std::find(gbk.begin(), gbk.end(), 0) == gbk.end());
    const bool hasSurrogate = std::any_of(input.begin(), input.end(),
                                          [](char16_t u) { return u >= 0xD800 && u <= 0xDFFF; });
    if (!hasSurrogate && std::find(input.begin(), input.end(), u'?') == input.end() &&
        std::find(gbk.begin(), gbk.end(), '?') == gbk.end() && !gbk.empty())
        FUZZ_CHECK(Units(MultiByteToWide(gbk, 936)) == input + u'\0');
    std::u16string stripped = Units(bytes);
    stripped.resize(std::min(stripped.size(), stripped.find(u'\0')));
    FUZZ_CHECK(StripWideTerminator(bytes) == WideOf(stripped));

    // The one-pass UTF-8 to 936 way gives what the two converters give, up
    // to the first zero; once as it is, and once behind enough ASCII that it
    // straddles the end of the one-pass way's first block.
    const std::string_view raw(reinterpret_cast<const char*>(data), size);
    CheckOnePass(raw);
    if (size <= 64) CheckOnePass(std::string(16384 - size % 8, 'a') + std::string(raw));

    // UTF-8 round trips through UTF-16; an unpaired surrogate becomes U+FFFD.
    const Bytes fromUtf8 = MultiByteToWide(bytes, 65001);
    const Bytes backToUtf8 = WideToMultiByte(fromUtf8, 65001);
    if (IsWellFormedUtf8(text)) FUZZ_CHECK(backToUtf8 == TextToBytes(text));
    Bytes expectedUtf8;
    Utf8Of(input, expectedUtf8, true);
    FUZZ_CHECK(WideToMultiByte(bytes, 65001) == expectedUtf8);
    return 0;
}
