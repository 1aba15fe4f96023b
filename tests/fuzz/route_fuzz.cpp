// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The provider's request routing: what a route names decodes back to the
// target it came from, and the canonical target of a route routes to it again.
// A provider without data answers 404, without a body, to what is not
// served, and never 200 without one. Input: the scheme option byte, then the
// raw request target.
#include <optional>
#include <string>
#include <string_view>

#include "common/unicode.h"
#include "fuzz_input.h"
#include "offline/answers/answer_engine.h"
#include "offline/answers/route.h"

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::string> Decode(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            out += ' ';
        } else if (s[i] != '%') {
            out += s[i];
        } else {
            if (i + 2 >= s.size()) return std::nullopt;
            const int hi = HexDigit(s[i + 1]), lo = HexDigit(s[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        }
    }
    return out;
}

// The decoded values of key in the query, in order.
std::vector<std::string> Values(std::string_view query, std::string_view key) {
    std::vector<std::string> values;
    size_t from = 0;
    while (from <= query.size()) {
        const size_t amp = std::min(query.find('&', from), query.size());
        const std::string_view item = query.substr(from, amp - from);
        const size_t eq = item.find('=');
        const auto k = Decode(item.substr(0, eq));
        if (k && *k == key)
            if (auto v = Decode(eq == std::string_view::npos ? "" : item.substr(eq + 1)))
                values.push_back(*v);
        from = amp + 1;
    }
    return values;
}

std::string StrokeCode(char32_t c) {
    static const char kHex[] = "0123456789abcdef";
    std::string code = c < 0x100 ? "%" : "";
    for (int shift = c < 0x100 ? 4 : 12; shift >= 0; shift -= 4) code += kHex[(c >> shift) & 15];
    return code;
}

std::string Encode(const std::string& bytes) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out += '%';
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return out;
}

void CheckSame(const Route& a, const Route& b) {
    FUZZ_CHECK(a.kind == b.kind && a.character == b.character && a.text == b.text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Scheme scheme = size > 0 && (data[0] & 1) ? Scheme::Https : Scheme::Http;
    const std::string_view target(reinterpret_cast<const char*>(data) + (size > 0),
                                  size - (size > 0));
    const Route route = RouteRequest(target, scheme);
    static AnswerEngine withoutData;
    const Reply reply = AnswerRequest(withoutData, target, scheme);
    FUZZ_CHECK(reply.status == 200 ? reply.body && !reply.body->empty() : !reply.body);
    if (route.kind == RouteKind::NotServed) {
        FUZZ_CHECK(route.character == 0 && route.text.empty());
        FUZZ_CHECK(reply.status == 404);
        return 0;
    }
    FUZZ_CHECK(!target.empty() && target[0] == '/' && target.size() <= kMaxRoutedTarget);
    const size_t mark = target.find('?');
    const std::string_view path = target.substr(0, mark);
    const std::string_view query = mark == std::string_view::npos ? "" : target.substr(mark + 1);

    switch (route.kind) {
        case RouteKind::Animation:
        case RouteKind::Diagram: {
            FUZZ_CHECK(scheme == Scheme::Http && mark == std::string_view::npos);
            FUZZ_CHECK(route.character < 0xD800 || route.character > 0xDFFF);
            FUZZ_CHECK(route.character <= 0xFFFF);
            const bool animation = route.kind == RouteKind::Animation;
            const std::string expected =
                (animation ? "/assets/bishun/animation/" : "/assets/bishun/stroke/") +
                StrokeCode(route.character) + (animation ? "-bishun.gif" : "-fenbu.png");
            FUZZ_CHECK(target == expected);
            break;
        }
        case RouteKind::Words: {
            FUZZ_CHECK(scheme == Scheme::Https && path == "/s");
            const std::string character = EncodeUtf8(std::u32string(1, route.character));
            FUZZ_CHECK(!character.empty() && route.character >= 0x20 && route.character != 0x7F &&
                       route.character != U' ');
            const auto values = Values(query, "wd");
            FUZZ_CHECK(values.size() == 1 && values[0] == character);
            CheckSame(RouteRequest("/s?wd=" + Encode(character), Scheme::Https), route);
            break;
        }
        case RouteKind::Speech: {
            FUZZ_CHECK(scheme == Scheme::Http);
            FUZZ_CHECK(path == "/V2/Http.svc/Speak" || path == "/text2audio");
            FUZZ_CHECK(!route.text.empty() && route.text.size() <= kMaxSpeechLength);
            FUZZ_CHECK(route.text.find_first_not_of(U' ') != std::u32string::npos);
            for (char32_t c : route.text) FUZZ_CHECK(c >= 0x20 && c != 0x7F);
            const std::string text = EncodeUtf8(route.text);
            const auto decoded = DecodeUtf8(text);
            FUZZ_CHECK(decoded && *decoded == route.text);
            const auto values = Values(query, "text");
            FUZZ_CHECK(values.size() == 1 && values[0] == text);
            CheckSame(RouteRequest("/text2audio?text=" + Encode(text), Scheme::Http), route);
            break;
        }
        case RouteKind::NotServed:
            break;
    }
    return 0;
}
