// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The pure steps of a web request: the header block, the agent, the method,
// the proxy list and the cookie lines of a response.
#include "http/request_block.h"

#include <gtest/gtest.h>

#include "http/web_request.h"
#include "text/primitives.h"

namespace {

// Checks the functions that build request text from an address and options, and the one that reads
// cookies out of response headers, without starting a server. Most tests walk a table whose rows
// hold the input, the exact expected text and a reason that is shown when the row fails. The
// header block and the agent are checked from the same row, because both start from the caller's
// extra headers.
const Text kUrl = "http://srv/p";
// The lines added when the caller gives none of them, in their fixed order. There is no CR LF at
// the end, so rows that expect more lines put one in front of each.
const Text kDefaultTail = "Accept: */*\r\nReferer: http://srv/p\r\nAccept-Language: zh-cn";

// One set of options with its two expected results. The fields from extraHeaders to cookies are
// copied into WebRequestOptions; block is the full header block and agent is what AgentString
// finds in the extra headers alone.
struct BlockCase {
    const char* why;
    Text extraHeaders;
    int method = 0;
    bool completeHeaders = true;
    bool normaliseHeaders = true;
    const char* cookies = nullptr;  // nullptr: not supplied
    Text block;
    Text agent;
};

// The caller's lines come first, then the missing defaults, a Content-Type for POST, and the
// cookie line last. A default is left out when its name and colon occur anywhere in the block, so
// "X-Note: Accept: none" suppresses Accept while "Accept-Language: en" does not. When no
// "User-Agent:" with a value is found in that spelling, the agent falls back to the text after the
// colon up to the end of the whole block: "x: 1\r\nuser-agent: Y" gives "1\r\nuser-agent: Y".
const BlockCase kBlocks[] = {
    {"only the address", "", 0, true, true, nullptr, kDefaultTail, kDefaultAgent},
    {"agent from a normalised line", "user-agent: X", 0, true, true, nullptr,
     "User-Agent: X\r\n" + kDefaultTail, "X"},
    {"agent by HeaderValue when the case differs", "user-agent: X", 0, true, false, nullptr,
     "user-agent: X\r\n" + kDefaultTail, "X"},
    {"agent by HeaderValue spans the block", "x: 1\r\nuser-agent: Y", 0, false, false, nullptr,
     "x: 1\r\nuser-agent: Y", "1\r\nuser-agent: Y"},
    {"agent from inside another line", "X-Note: User-Agent: inner", 0, true, true, nullptr,
     "X-Note: User-Agent: inner\r\n" + kDefaultTail, "inner"},
    {"blank agent value falls back to HeaderValue", "User-Agent:   \r\nX-A: b", 0, false, true,
     nullptr, "User-Agent:   \r\nX-A: b", "\r\nX-A: b"},
    {"Accept not doubled", "Accept: text/html", 0, true, true, nullptr,
     "Accept: text/html\r\nReferer: http://srv/p\r\nAccept-Language: zh-cn", kDefaultAgent},
    {"Accept-Language is no Accept", "accept-language: en", 0, true, true, nullptr,
     "Accept-Language: en\r\nAccept: */*\r\nReferer: http://srv/p", kDefaultAgent},
    {"Accept inside another line counts", "X-Note: Accept: none", 0, true, true, nullptr,
     "X-Note: Accept: none\r\nReferer: http://srv/p\r\nAccept-Language: zh-cn", kDefaultAgent},
    {"own Referer kept", "referer: http://elsewhere/", 0, true, true, nullptr,
     "Referer: http://elsewhere/\r\nAccept: */*\r\nAccept-Language: zh-cn", kDefaultAgent},
    {"POST gets a Content-Type", "", 1, true, true, nullptr,
     kDefaultTail + "\r\nContent-Type: application/x-www-form-urlencoded", kDefaultAgent},
    {"POST keeps its own Content-Type", "content-type: text/plain", 1, true, true, nullptr,
     "Content-Type: text/plain\r\n" + kDefaultTail, kDefaultAgent},
    {"PUT gets no Content-Type", "", 3, true, true, nullptr, kDefaultTail, kDefaultAgent},
    {"method 9 counts as GET", "", 9, true, true, nullptr, kDefaultTail, kDefaultAgent},
    {"cookies supplied empty add nothing", "", 0, true, true, "", kDefaultTail, kDefaultAgent},
    {"cookie text gets its header name", "", 0, true, true, "a=1", kDefaultTail + "\r\nCookie: a=1",
     kDefaultAgent},
    {"cookie text with the name kept", "", 0, true, true, "Cookie: a=1",
     kDefaultTail + "\r\nCookie: a=1", kDefaultAgent},
    {"cookie text untrimmed", "", 0, true, true, " a=1 ", kDefaultTail + "\r\nCookie:  a=1 ",
     kDefaultAgent},
    {"no completion: the block begins with CR LF", "", 0, false, true, "a=1", "\r\nCookie: a=1",
     kDefaultAgent},
    {"no completion, no cookies: empty", "", 0, false, true, nullptr, "", kDefaultAgent},
    {"normalisation drops non-header lines", "junk\r\nx-a: 1", 0, false, true, nullptr, "X-A: 1",
     kDefaultAgent},
    {"without normalisation the lines stay", "junk\r\nx-a: 1", 0, false, false, nullptr,
     "junk\r\nx-a: 1", kDefaultAgent},
};

TEST(RequestBlock, HeaderBlockAndAgent) {
    for (const auto& c : kBlocks) {
        SCOPED_TRACE(c.why);
        // The options hold a pointer to the cookie text, so the text needs a variable that lives
        // through both calls below.
        Text cookies = c.cookies ? c.cookies : "";
        WebRequestOptions options;
        options.extraHeaders = c.extraHeaders;
        options.method = c.method;
        options.completeHeaders = c.completeHeaders;
        options.normaliseHeaders = c.normaliseHeaders;
        // Not supplied and supplied empty are different inputs, so a null in the row must stay a
        // null pointer and not become a pointer to "".
        options.cookies = c.cookies ? &cookies : nullptr;
        EXPECT_EQ(RequestHeaderBlock(kUrl, options), c.block);
        // The agent is looked up in the extra headers after any normalisation, not in the
        // completed block. With normalisation "user-agent: X" has already become "User-Agent: X"
        // and is found directly.
        EXPECT_EQ(AgentString(ExtraHeaderBlock(options)), c.agent);
    }
}

TEST(RequestBlock, ExtraHeadersAreNotChanged) {
    WebRequestOptions options;
    // Normalisation would respell this name as X-A, so a change written back to the caller's
    // options would be visible.
    options.extraHeaders = "x-a: 1";
    RequestHeaderBlock(kUrl, options);
    EXPECT_EQ(options.extraHeaders, "x-a: 1");
}

TEST(RequestBlock, MethodNames) {
    // The position in this array is the method number: 1 is POST and 3 is PUT.
    const char* names[] = {"GET", "POST", "HEAD", "PUT", "OPTIONS", "DELETE", "TRACE", "CONNECT"};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(MethodName(i), names[i]);
    // The values just outside 0 to 7 on either side fall back to GET, so any lookup by number has
    // to check both bounds.
    EXPECT_EQ(MethodName(-1), "GET");
    EXPECT_EQ(MethodName(8), "GET");
    EXPECT_EQ(MethodName(9), "GET");
}

TEST(RequestBlock, HttpsByTheFirstEightCharacters) {
    EXPECT_TRUE(IsHttpsUrl("https://srv/p"));
    EXPECT_TRUE(IsHttpsUrl("HTTPS://srv/p"));
    EXPECT_FALSE(IsHttpsUrl("http://srv/p"));
    // The leading space moves the address by one, so its first eight characters are " https:/" and
    // do not match.
    EXPECT_FALSE(IsHttpsUrl(" https://srv/p"));
    // With one slash missing, the first eight characters are "https:/s".
    EXPECT_FALSE(IsHttpsUrl("https:/srv"));
}

TEST(RequestBlock, ProxyListForms) {
    // With both flags false the proxy is listed for http alone. The first flag removes that
    // prefix, and the second puts SOCKS= in front whatever the first one says.
    EXPECT_EQ(ProxyList("p:8080", false, false), "http=p:8080");
    EXPECT_EQ(ProxyList("p:8080", true, false), "p:8080");
    EXPECT_EQ(ProxyList("p:8080", false, true), "SOCKS=p:8080");
    EXPECT_EQ(ProxyList("p:8080", true, true), "SOCKS=p:8080");
    // An empty proxy stays empty; a bare "SOCKS=" must not come out.
    EXPECT_EQ(ProxyList("", false, true), "");
    EXPECT_EQ(ProxyList("", true, false), "");
}

struct TargetCase {
    Text path;
    Text target;
    const char* why;
};

// Everything from the first number sign is cut, then bytes up to the space, 0x7F and those from
// 0x80 are escaped one by one, without a change of encoding: D6 D0 becomes %D6%D0. Percent signs
// stay, since escaping them would turn a ready "%41" into "%2541". Escaping CR and LF keeps a path
// from breaking the request line.
const TargetCase kTargets[] = {
    {"/", "/", "the root"},
    {"/x/y?k=v", "/x/y?k=v", "a query goes as it is"},
    {"/p#frag", "/p", "the fragment is dropped"},
    {"/p?q#f#g", "/p?q", "from the first number sign"},
    {"/#", "/", "an empty fragment"},
    {"/a b", "/a%20b", "a space is escaped"},
    {"/\xD6\xD0", "/%D6%D0", "bytes of 0x80 and above, upper-case hexadecimal"},
    {"/\r\n\x01\x7F\xFF", "/%0D%0A%01%7F%FF", "line breaks and control bytes"},
    {"/%zz%41", "/%zz%41", "percent signs are left alone"},
    {"/a\"<>\\^`{|}~", "/a\"<>\\^`{|}~", "other printable ASCII goes as it is"},
};

TEST(RequestBlock, RequestTargets) {
    for (const auto& c : kTargets) EXPECT_EQ(RequestTarget(c.path), c.target) << c.why;
}

struct CookieLineCase {
    Text headers;
    Text cookies;
    const char* why;
};

// A line counts only if it starts with exactly "Set-Cookie: ", capitals and space included;
// X-Set-Cookie holds the same characters further in and is passed over. The value ends at the
// first semicolon, is trimmed, and is joined to the others with "; ". So "Set-Cookie:  c=3 ;x"
// gives "c=3".
const CookieLineCase kCookieLines[] = {
    {"HTTP/1.1 200 OK\r\nSet-Cookie: a=1; path=/\r\nSet-Cookie: b=2\r\n\r\n", "a=1; b=2",
     "attributes dropped"},
    {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", "", "no cookie lines"},
    {"HTTP/1.1 200 OK\r\nset-cookie: a=1\r\n\r\n", "", "other letter case"},
    {"HTTP/1.1 200 OK\r\nSet-Cookie:a=1\r\n\r\n", "", "no space after the colon"},
    {"HTTP/1.1 200 OK\r\nSet-Cookie:  c=3 ;x\r\n\r\n", "c=3", "item trimmed"},
    {"HTTP/1.1 200 OK\r\nSet-Cookie: d=4 \r\n\r\n", "d=4", "no semicolon, trimmed"},
    {"HTTP/1.1 200 OK\r\nSet-Cookie2: e=5\r\nX-Set-Cookie: f=6\r\n\r\n", "", "other names"},
    {BlankText(5000), "", "the blank buffer of a failed exchange"},
};

TEST(RequestBlock, SetCookieLines) {
    for (const auto& c : kCookieLines) EXPECT_EQ(SetCookies(c.headers), c.cookies) << c.why;
}

}  // namespace
