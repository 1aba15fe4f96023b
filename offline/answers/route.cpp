// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "offline/answers/route.h"

#include "common/unicode.h"
#include "offline/answers/percent.h"

#include <map>

namespace {

constexpr std::string_view kAnimationPrefix = "/assets/bishun/animation/";
constexpr std::string_view kAnimationSuffix = "-bishun.gif";
constexpr std::string_view kDiagramPrefix = "/assets/bishun/stroke/";
constexpr std::string_view kDiagramSuffix = "-fenbu.png";

int LowerHex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The code between a fixed prefix and suffix, or nullopt.
std::optional<char32_t> CodeBetween(std::string_view path, std::string_view prefix,
                                    std::string_view suffix) {
    if (path.size() <= prefix.size() + suffix.size() || !path.starts_with(prefix) ||
        !path.ends_with(suffix))
        return std::nullopt;
    return ParseStrokeCode(path.substr(prefix.size(), path.size() - prefix.size() - suffix.size()));
}

// Decoded query parameters; nullopt when an item does not decode or a key repeats.
std::optional<std::map<std::string, std::string>> ParseQuery(std::string_view query) {
    std::map<std::string, std::string> params;
    while (!query.empty()) {
        const size_t amp = query.find('&');
        const std::string_view item = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (item.empty()) continue;
        const size_t eq = item.find('=');
        auto key = PercentDecode(item.substr(0, eq), true);
        auto value = PercentDecode(
            eq == std::string_view::npos ? std::string_view() : item.substr(eq + 1), true);
        if (!key || !value || key->empty()) return std::nullopt;
        if (!params.emplace(std::move(*key), std::move(*value)).second) return std::nullopt;
    }
    return params;
}

// The decoded text of one parameter, strict UTF-8, without control characters.
std::optional<std::u32string> TextParam(const std::map<std::string, std::string>& params,
                                        const std::string& key, size_t maxLength) {
    const auto it = params.find(key);
    if (it == params.end() || it->second.size() > maxLength * 4) return std::nullopt;
    auto text = DecodeUtf8(it->second);
    if (!text || text->empty() || text->size() > maxLength) return std::nullopt;
    for (char32_t c : *text)
        if (c < 0x20 || c == 0x7F) return std::nullopt;
    return text;
}

}  // namespace

std::optional<char32_t> ParseStrokeCode(std::string_view code) {
    if (code.size() == 4) {
        char32_t value = 0;
        for (char c : code) {
            const int d = LowerHex(c);
            if (d < 0) return std::nullopt;
            value = value * 16 + static_cast<char32_t>(d);
        }
        if (value < 0x100 || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
        return value;
    }
    if (code.size() == 3 && code[0] == '%') {
        const int hi = LowerHex(code[1]);
        const int lo = LowerHex(code[2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        return static_cast<char32_t>(hi * 16 + lo);
    }
    return std::nullopt;
}

Route RouteRequest(std::string_view target, Scheme scheme) {
    Route route;
    if (target.empty() || target.size() > kMaxRoutedTarget || target[0] != '/') return route;
    const size_t mark = target.find('?');
    const std::string_view path = target.substr(0, mark);
    const bool hasQuery = mark != std::string_view::npos;
    const std::string_view query = hasQuery ? target.substr(mark + 1) : std::string_view();

    if (scheme == Scheme::Http && !hasQuery) {
        if (auto c = CodeBetween(path, kAnimationPrefix, kAnimationSuffix)) {
            route.kind = RouteKind::Animation;
            route.character = *c;
        } else if (auto d = CodeBetween(path, kDiagramPrefix, kDiagramSuffix)) {
            route.kind = RouteKind::Diagram;
            route.character = *d;
        }
        return route;
    }
    if (!hasQuery) return route;
    const auto params = ParseQuery(query);
    if (!params) return route;

    if (scheme == Scheme::Https && path == "/s") {
        // The program sends exactly one character.
        const auto wd = TextParam(*params, "wd", 1);
        if (wd && (*wd)[0] != ' ') {
            route.kind = RouteKind::Words;
            route.character = (*wd)[0];
        }
        return route;
    }
    if (scheme == Scheme::Http && (path == "/V2/Http.svc/Speak" || path == "/text2audio")) {
        auto text = TextParam(*params, "text", kMaxSpeechLength);
        if (text && text->find_first_not_of(U' ') != std::u32string::npos) {
            route.kind = RouteKind::Speech;
            route.text = std::move(*text);
        }
    }
    return route;
}
