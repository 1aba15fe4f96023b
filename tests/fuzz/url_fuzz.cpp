// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// UrlEncode decodes back to its bytes in its alphabet; UrlHost, UrlPort and
// UrlPath agree with their algorithms and with each other. Input: flags,
// levels; then the text (the address).
#include <optional>

#include "fuzz_input.h"
#include "http/url_parts.h"
#include "reference_walk.h"
#include "text/code_page.h"
#include "text/primitives.h"
#include "text/url_encode.h"

namespace {

// 0x27 to 0x2A are the apostrophe, both parentheses and the asterisk. "+" (0x2B) lies just
// outside, so a real plus has to be escaped and a bare one can only mean a space.
bool IsSafe(unsigned char c) {
    return (c >= 0x27 && c <= 0x2A) || c == '-' || c == '.' || (c >= '0' && c <= '9') ||
           (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z');
}

// Upper-case digits only: a lower-case escape gives -1 and fails the check in CheckUrlEncode.
int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes the result and compares bytes, checking on the way that each byte has a single allowed
// spelling: "+" for a space, itself if keepSafe and safe, "%XX" otherwise. "A" is thus "A" with
// keepSafe and "%41" without.
void CheckUrlEncode(const Text& text, bool keepSafe, bool toUtf8) {
    const Text encoded = UrlEncode(text, keepSafe, toUtf8);
    Bytes expected = toUtf8 ? AnsiToUtf8(text) : TextToBytes(text);
    // Zero bytes do not appear in the encoded form, so they are taken out of the expected bytes as
    // well.
    std::erase(expected, 0);
    Bytes decoded;
    for (size_t i = 0; i < encoded.size(); ++i) {
        const auto c = static_cast<unsigned char>(encoded[i]);
        if (c == '+') {
            decoded.push_back(' ');
        } else if (c == '%') {
            FUZZ_CHECK(i + 2 < encoded.size());
            const int hi = Hex(encoded[i + 1]), lo = Hex(encoded[i + 2]);
            FUZZ_CHECK(hi >= 0 && lo >= 0);
            const auto byte = static_cast<unsigned char>(hi * 16 + lo);
            FUZZ_CHECK(byte != 0 && byte != ' ' && !(keepSafe && IsSafe(byte)));
            decoded.push_back(byte);
            i += 2;
        } else {
            FUZZ_CHECK(keepSafe && IsSafe(c));
            decoded.push_back(c);
        }
    }
    FUZZ_CHECK(decoded == expected);
}

// Moves by whole characters so that a second byte with a letter's value is not changed.
Text Lower(Text t) {
    for (size_t i = 0; i < t.size(); i += reference::CharLength(t, i))
        if (t[i] >= 'A' && t[i] <= 'Z') t[i] = static_cast<char>(t[i] + 32);
    return t;
}

Text Between(const Text& t, const Text& front, const Text& back) {
    const int p = reference::Find(t, front, std::nullopt, false);
    if (p == -1) return {};
    const int q = p + static_cast<int>(front.size());
    const int e = reference::Find(t, back, q, false);
    return e == -1 ? Text() : t.substr(static_cast<size_t>(q) - 1, e - q);
}

// Looks strictly before the 1-based position p. A failed search's -1 gives -1 again, so calls can
// be chained without a check between them.
int LastDotBefore(const Text& t, int p) {
    return p <= 1 ? -1 : reference::FindReverse(t, ".", p, false);
}

// Gives the last n bytes: none for n <= 0, the whole text when n is larger than it.
Text Right(const Text& t, long long n) {
    return n <= 0 ? Text() : t.substr(t.size() - std::min<size_t>(t.size(), n));
}

// Has two separate algorithms: without levels the host is cut out between scheme and slash, with
// levels the scheme is removed and dots are counted from the right. Both work on the lowered
// address and share the port removal at the end.
Text ReferenceHost(const Text& url, bool mainDomainOnly, bool keepPort, std::optional<int> levels) {
    Text t = Lower(url);
    if (!levels) {
        if (t.empty() || t.back() != '/') t += "/";
        if (t.starts_with("https://")) {
            t = Between(t, "https://", "/");
        } else {
            if (reference::Find(t, "http://", std::nullopt, false) == -1) t = "http://" + t;
            t = Between(t, "http://", "/");
        }
        if (mainDomainOnly) {
            const TextArray labels = reference::Split(t, ".", std::nullopt);
            if (labels.size() >= 2) t = labels[labels.size() - 2] + "." + labels.back();
        }
    } else {
        // The schemes must go before the search for "/", which would otherwise stop at their own
        // slashes.
        t = reference::Replace(t, "http://", "", std::nullopt, std::nullopt, true);
        t = reference::Replace(t, "https://", "", std::nullopt, std::nullopt, true);
        const int slash = reference::Find(t, "/", std::nullopt, false);
        if (slash != -1) t = t.substr(0, static_cast<size_t>(slash) - 1);
        const long long length = static_cast<long long>(t.size());
        int p = static_cast<int>(length);
        for (int i = 0; i < *levels && p != -1; ++i) p = LastDotBefore(t, p);
        const int q = LastDotBefore(t, p);
        if (mainDomainOnly) {
            // In that example 11 - 6 keeps "b.com". With q at -1 the length asked for is one too
            // many, and Right returns the whole text.
            t = Right(t, length - q);
        } else if (q != -1) {
            // Without mainDomainOnly one more label is kept: r is 4, giving "a.b.com". If there is
            // no such dot, the text stays whole.
            const int r = LastDotBefore(t, q);
            if (r != -1) t = Right(t, length - r);
        }
    }
    if (!keepPort) {
        const int colon = reference::Find(t, ":", std::nullopt, false);
        if (colon != -1) t = t.substr(0, static_cast<size_t>(colon) - 1);
    }
    return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size, 2);
    const bool keepSafe = in.Flag(0, 0), toUtf8 = in.Flag(0, 1);
    const bool mainDomainOnly = in.Flag(0, 2), keepPort = in.Flag(0, 3);
    const std::optional<int> levels = in.Flag(0, 4) ? std::optional<int>(in.Int(1)) : std::nullopt;
    const Text url = in.Field();

    CheckUrlEncode(url, keepSafe, toUtf8);

    const Text host = UrlHost(url);
    // The short call must equal the long one with both flags off and no levels.
    FUZZ_CHECK(host == ReferenceHost(url, false, false, std::nullopt));
    FUZZ_CHECK(reference::Find(host, ":", std::nullopt, false) == -1);
    FUZZ_CHECK(reference::Find(host, "/", std::nullopt, false) == -1);
    FUZZ_CHECK(Lower(host) == host);
    FUZZ_CHECK(UrlHost(url, mainDomainOnly, keepPort, levels) ==
               ReferenceHost(url, mainDomainOnly, keepPort, levels));

    // The port is the number after the host's last ":", else the scheme's.
    const Text hostPort = UrlHost(url, false, true);
    // The port follows the last ":", while the host ends at the first: "a:1:2" has host "a" and
    // port 2.
    const int colon = reference::FindReverse(hostPort, ":", std::nullopt, false);
    const int firstColon = reference::Find(hostPort, ":", std::nullopt, false);
    FUZZ_CHECK(hostPort.substr(0, firstColon == -1 ? Text::npos : firstColon - 1) == host);
    // colon is 1-based, so as an offset it points just past the ":"; in "a:80" it is 2 and the
    // rest is "80".
    const int expectedPort = colon != -1 ? TextToInt(hostPort.substr(colon))
                             : Lower(url.substr(0, 5)) == "https" ? 443
                                                                  : 80;
    FUZZ_CHECK(UrlPort(url) == expectedPort);

    // The path is "/" or the address from a "/" on, in its own letter case.
    const Text path = UrlPath(url);
    FUZZ_CHECK(!path.empty() && path[0] == '/');
    // Compared with the untouched url, so a path whose letters were lowered along with the host
    // would fail.
    FUZZ_CHECK(path == "/" || (url.size() >= path.size() && url.ends_with(path)));
    return 0;
}
