// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "route_cases.h"

namespace {

const std::string kSpeak =
    "/V2/Http.svc/Speak?language=zh-CN&appid=7A1F3C9B0E2D4F6A8C1B3D5E7F9A0C2E4B6D8F1A&text=";
const std::string kTts = "/text2audio?lan=zh&ie=UTF-8&text=";
constexpr auto H = Scheme::Http;
constexpr auto S = Scheme::Https;
constexpr auto No = RouteKind::NotServed;

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

const std::vector<RouteCase> kRouteCases = {
    {H,
     "/assets/bishun/animation/4e2d-bishun.gif",
     RouteKind::Animation,
     0x4E2D,
     {},
     "the animation of 中"},
    {H,
     "/assets/bishun/stroke/4e2d-fenbu.png",
     RouteKind::Diagram,
     0x4E2D,
     {},
     "the diagram of 中"},
    {H,
     "/assets/bishun/animation/%a7-bishun.gif",
     RouteKind::Animation,
     0xA7,
     {},
     "a code below U+0100"},
    {H,
     "/assets/bishun/stroke/ff01-fenbu.png",
     RouteKind::Diagram,
     0xFF01,
     {},
     "a full-width sign"},
    {S, "/s?wd=%E4%B8%AD&device=pc&from=home", RouteKind::Words, 0x4E2D, {}, "the word page of 中"},
    {S, "/s?wd=%e4%b8%ad", RouteKind::Words, 0x4E2D, {}, "lower-case escapes, no other keys"},
    {H, kSpeak + "%E4%B8%AD&format=audio/mp3&options=MaxQuality", RouteKind::Speech, 0, U"中",
     "Speak"},
    {H, kTts + "%E4%B8%AD%E5%9B%BD", RouteKind::Speech, 0, U"中国",
     "the other service, two characters"},
    {H, kTts + "+%E4%B8%AD+", RouteKind::Speech, 0, U" 中 ", "blanks around the text are kept"},
    {H, kTts + Repeat("%E4%B8%AD", 32), RouteKind::Speech, 0, std::u32string(32, U'中'),
     "the longest text"},

    {H, "/assets/bishun/animation/4E2D-bishun.gif", No, 0, {}, "upper-case hex digits"},
    {H, "/assets/bishun/animation/4e2-bishun.gif", No, 0, {}, "three digits"},
    {H, "/assets/bishun/animation/04e2d-bishun.gif", No, 0, {}, "five digits"},
    {H,
     "/assets/bishun/animation/00a7-bishun.gif",
     No,
     0,
     {},
     "four digits for a code below U+0100"},
    {H, "/assets/bishun/animation/d800-bishun.gif", No, 0, {}, "a lone surrogate"},
    {H, "/assets/bishun/animation/%A7-bishun.gif", No, 0, {}, "an upper-case short code"},
    {H, "/assets/bishun/animation/%zz-bishun.gif", No, 0, {}, "a malformed short code"},
    {H, "/assets/bishun/animation/-bishun.gif", No, 0, {}, "no code"},
    {H,
     "/assets/bishun/animation/4e2d-fenbu.png",
     No,
     0,
     {},
     "the diagram's name in the animation's folder"},
    {H, "/assets/bishun/animation/../stroke/4e2d-fenbu.png", No, 0, {}, "a dot-dot segment"},
    {H,
     "/assets/bishun/animation/x/../4e2d-bishun.gif",
     No,
     0,
     {},
     "a dot-dot segment before the name"},
    {H, "/assets/bishun/animation/4e2d-bishun.gif?v=1", No, 0, {}, "a query on a picture"},
    {H, "assets/bishun/animation/4e2d-bishun.gif", No, 0, {}, "no leading slash"},
    {H, "http://x/assets/bishun/animation/4e2d-bishun.gif", No, 0, {}, "absolute form"},
    {S, "/assets/bishun/animation/4e2d-bishun.gif", No, 0, {}, "pictures over HTTPS"},
    {H, "/s?wd=%E4%B8%AD", No, 0, {}, "the word page over HTTP"},
    {S, "/s?wd=%zz", No, 0, {}, "a malformed escape"},
    {S, "/s?wd=%E4%B8", No, 0, {}, "a cut UTF-8 sequence"},
    {S, "/s?wd=%C0%80", No, 0, {}, "an overlong UTF-8 form"},
    {S, "/s?wd=%ED%A0%80", No, 0, {}, "an encoded surrogate"},
    {S, "/s?wd=%E4%B8%AD%E5%9B%BD", No, 0, {}, "two characters"},
    {S, "/s?wd=" + Repeat("%E4%B8%AD", 200), No, 0, {}, "an overlong wd"},
    {S, "/s?wd=", No, 0, {}, "an empty wd"},
    {S, "/s?wd=+", No, 0, {}, "a blank wd"},
    {S, "/s?device=pc", No, 0, {}, "no wd"},
    {S, "/s?wd=%E4%B8%AD&wd=%E4%B8%AD", No, 0, {}, "wd twice"},
    {S, "/s?wd=%E4%B8%AD&x=%zz", No, 0, {}, "another key with a malformed escape"},
    {S, "/s/?wd=%E4%B8%AD", No, 0, {}, "another path"},
    {H, kTts, No, 0, {}, "an empty text"},
    {H, kTts + "++", No, 0, {}, "a blank text"},
    {H, kTts + "%0A", No, 0, {}, "a control character"},
    {H, kTts + Repeat("%E4%B8%AD", 33), No, 0, {}, "a text longer than a clip is for"},
    {H, "/text2audio?lan=zh", No, 0, {}, "no text"},
    {H, "/text2audio", No, 0, {}, "no query"},
    {S, kTts + "%E4%B8%AD", No, 0, {}, "speech over HTTPS"},
    {H, "/" + std::string(kMaxRoutedTarget, 'a'), No, 0, {}, "a target over the length bound"},
    {H, "/assets/bishun/animation/4e2d-bishun.png", No, 0, {}, "the wrong picture name"},
    {H,
     "/assets/bishun/animation/../../../etc/passwd",
     No,
     0,
     {},
     "a dot-dot path out of the tree"},
    {H, "/assets/bishun/animation/%2e%2e/4e2d-bishun.gif", No, 0, {}, "an encoded dot-dot path"},
    {S, "/s?wd=" + std::string(300 * 9, 'x'), No, 0, {}, "a very long wd"},
    {H, kTts + "%zz", No, 0, {}, "a malformed text"},
    {H,
     "/V2/Http.svc/Speak?language=zh-CN&appid=X&format=audio/mp3",
     No,
     0,
     {},
     "Speak without a text"},
    {H, "/", No, 0, {}, "the root"},
    {H, "/favicon.ico", No, 0, {}, "anything else"},
    {H, "", No, 0, {}, "an empty target"},
};

}  // namespace

const std::vector<RouteCase>& RouteCases() {
    return kRouteCases;
}
