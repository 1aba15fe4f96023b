// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The connection goes where the URL parts say, or nowhere: hosts that a URL
// parser would read as another host fail before anything is sent, and the
// request line carries exactly the path that the parts give. Every address
// here is loopback, or no address at all.
#include <string>

#include <gtest/gtest.h>

#include "exchange_helpers.h"
#include "http/url_parts.h"
#include "http/web_request.h"
#include "support/test_server.h"
#include "text/primitives.h"

namespace {

class AddressTest : public ExchangeTest {
protected:
    AddressTest() {
        peer.Handle([](const RecordedRequest&) { return Answer(200, "reached"); });
    }
    std::string Port() const { return std::to_string(peer.Port()); }
    TestServer peer;
};

struct HostCase {
    std::string url;
    const char* why;
};

TEST_F(AddressTest, HostsThatAParserReadsOtherwiseFailBeforeSending) {
    // Read again as a URL, each of these names the loopback peer (or port 80
    // of loopback) as its host; the parts name no host that exists.
    const HostCase cases[] = {
        {"http://evil@127.0.0.1:" + Port() + "/x", "user name before the peer"},
        {"http://127.0.0.1@localhost:" + Port() + "/", "the peer's address as a user name"},
        {"http://localhost#@127.0.0.1:" + Port() + "/x", "a fragment inside the host"},
        {"http://127.0.0.1?@localhost:" + Port() + "/", "a query inside the host"},
        {"http://127.0.0.1\\@localhost:" + Port() + "/", "a backslash inside the host"},
        {"http://127.0.0.1%2f@localhost:" + Port() + "/", "a percent escape inside the host"},
        {"http://127.0.0.1 @localhost:" + Port() + "/", "a space inside the host"},
    };
    for (const HostCase& c : cases) {
        SCOPED_TRACE(c.url + ": " + c.why);
        Text headers = "stale", returned = "stale";
        EXPECT_TRUE(
            WebRequest(c.url, {.returnedCookies = &returned, .responseHeaders = &headers}).empty());
        EXPECT_EQ(headers, BlankText(5000)) << "fails like a host that does not answer";
        EXPECT_EQ(returned, "");
    }
    EXPECT_EQ(peer.Connections(), 0) << "nothing reached the peer";
}

TEST_F(AddressTest, AFragmentAfterThePortLeavesThePartsOnThePeer) {
    // The parts: host 127.0.0.1, the peer's port (the digits after the last
    // ":"), path "/x"; that is exactly where the request goes.
    const std::string url = "http://127.0.0.1:" + Port() + "#@other/x";
    EXPECT_EQ(UrlHost(url), "127.0.0.1");
    EXPECT_EQ(UrlPort(url), peer.Port());
    EXPECT_EQ(UrlPath(url), "/x");
    EXPECT_EQ(AsString(WebRequest(url)), "reached");
    ASSERT_EQ(peer.Requests().size(), 1u);
    const RecordedRequest request = peer.Requests()[0];
    EXPECT_EQ(request.raw.substr(0, request.raw.find("\r\n")), "GET /x HTTP/1.1");
    EXPECT_EQ(request.Header("Host"), "127.0.0.1:" + Port());
}

struct TargetCase {
    Text path;  // after the origin
    const char* requestLine;
    const char* why;
};

const TargetCase kTargets[] = {
    {"/p#frag", "GET /p HTTP/1.1", "a fragment never goes to the server"},
    {"/x?k=v#f?g", "GET /x?k=v HTTP/1.1", "the query stays, the fragment goes"},
    {"/a b?c d", "GET /a%20b?c%20d HTTP/1.1", "spaces are escaped, in path and query"},
    {"/\xD6\xD0?w=\xB9\xFA", "GET /%D6%D0?w=%B9%FA HTTP/1.1",
     "bytes of 0x80 and above are escaped as they are"},
    {"/a\tb\x7F", "GET /a%09b%7F HTTP/1.1", "control bytes are escaped"},
    {"/%41%2F?q=%20", "GET /%41%2F?q=%20 HTTP/1.1", "escapes already written go as they are"},
    {"/a/../b/./c", "GET /a/../b/./c HTTP/1.1", "dot segments go as they are"},
    {"/s?wd=%E4%B8%AD&device=pc", "GET /s?wd=%E4%B8%AD&device=pc HTTP/1.1", "the lookup's form"},
};

TEST_F(AddressTest, RequestLineCarriesThePathOfTheParts) {
    size_t seen = 0;
    for (const TargetCase& c : kTargets) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(AsString(WebRequest(peer.Origin() + c.path)), "reached");
        const auto requests = peer.Requests();
        ASSERT_EQ(requests.size(), ++seen);
        const std::string& raw = requests.back().raw;
        EXPECT_EQ(raw.substr(0, raw.find("\r\n")), c.requestLine);
        EXPECT_EQ(requests.back().Header("Host"), peer.HostPort());
    }
}

}  // namespace
