// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// WebRequest against real loopback servers: what goes out, what comes back.
#include "http/web_request.h"

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "exchange_helpers.h"
#include "support/test_server.h"
#include "text/primitives.h"

namespace {

const std::string kAgent = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";

class WebRequestTest : public ExchangeTest {
protected:
    TestServer server;
};

TEST_F(WebRequestTest, OnlyTheAddressSendsExactlyTheStandardHeaders) {
    server.Handle([](const RecordedRequest&) { return Answer(200, "hello"); });
    const std::string url = server.Origin() + "/p";
    EXPECT_EQ(AsString(WebRequest(url)), "hello");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].raw.substr(0, requests[0].raw.find("\r\n")), "GET /p HTTP/1.1");
    const HeaderList expected = {{"Host", server.HostPort()},
                                 {"User-Agent", kAgent},
                                 {"Accept", "*/*"},
                                 {"Referer", url},
                                 {"Accept-Language", "zh-cn"}};
    EXPECT_EQ(requests[0].headers, expected);
    EXPECT_EQ(requests[0].body, "");
}

TEST_F(WebRequestTest, BodyComesBackWhateverTheStatus) {
    server.Handle([](const RecordedRequest& r) {
        return r.target == "/missing" ? Answer(404, "no such page") : Answer(500, "broken");
    });
    Text headers;
    EXPECT_EQ(AsString(WebRequest(server.Origin() + "/missing", {.responseHeaders = &headers})),
              "no such page");
    EXPECT_EQ(headers.rfind("HTTP/1.1 404 Not Found\r\n", 0), 0u);
    EXPECT_EQ(AsString(WebRequest(server.Origin() + "/other")), "broken");
}

TEST_F(WebRequestTest, SchemeInUpperCaseAndQueryGoOut) {
    server.Handle([](const RecordedRequest&) { return Answer(200, "q"); });
    const std::string url = "HTTP://" + server.HostPort() + "/Some/Path?k=V&x=1";
    EXPECT_EQ(AsString(WebRequest(url)), "q");
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].target, "/Some/Path?k=V&x=1");
    EXPECT_EQ(server.Requests()[0].Header("Referer"), url);
}

TEST_F(WebRequestTest, PathIsSentAsItIs) {
    server.Handle([](const RecordedRequest&) { return Answer(200, ""); });
    WebRequest(server.Origin() + "/a/../b/./c");
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].target, "/a/../b/./c");
}

struct AgentCase {
    const char* why;
    Text extraHeaders;
    bool normaliseHeaders;
    HeaderList expectedHeaders;  // after Host
};

TEST_F(WebRequestTest, AgentCases) {
    server.Handle([](const RecordedRequest&) { return Answer(200, ""); });
    const std::string url = server.Origin() + "/a";
    const AgentCase cases[] = {
        {"normalised name",
         "user-agent: X",
         true,
         {{"User-Agent", "X"}, {"Accept", "*/*"}, {"Referer", url}, {"Accept-Language", "zh-cn"}}},
        {"name left as written",
         "user-agent: X",
         false,
         {{"user-agent", "X"}, {"Accept", "*/*"}, {"Referer", url}, {"Accept-Language", "zh-cn"}}},
        {"agent named inside another line",
         "X-Note: User-Agent: inner",
         true,
         {{"User-Agent", "inner"},
          {"X-Note", "User-Agent: inner"},
          {"Accept", "*/*"},
          {"Referer", url},
          {"Accept-Language", "zh-cn"}}},
        {"a line break in the agent stops it",
         "x: a user-agent: b\r\ny: 2",
         false,
         {{"User-Agent", "a user-agent: b"},
          {"x", "a user-agent: b"},
          {"y", "2"},
          {"Accept", "*/*"},
          {"Referer", url},
          {"Accept-Language", "zh-cn"}}},
    };
    size_t seen = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        WebRequest(url, {.extraHeaders = c.extraHeaders, .normaliseHeaders = c.normaliseHeaders});
        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), ++seen);
        HeaderList headers(requests.back().headers.begin() + 1, requests.back().headers.end());
        EXPECT_EQ(headers, c.expectedHeaders);
        EXPECT_EQ(CountHeader(requests.back(), "User-Agent"), 1);
    }
}

TEST_F(WebRequestTest, OwnAcceptIsNotDoubled) {
    server.Handle([](const RecordedRequest&) { return Answer(200, ""); });
    WebRequest(server.Origin() + "/", {.extraHeaders = "Accept: text/html"});
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(CountHeader(server.Requests()[0], "Accept"), 1);
    EXPECT_EQ(server.Requests()[0].Header("Accept"), "text/html");
}

TEST_F(WebRequestTest, WithoutCompletionCurlAddsNothingOfItsOwn) {
    server.Handle([](const RecordedRequest&) { return Answer(200, ""); });
    Text cookies = "a=1";
    WebRequest(server.Origin() + "/",
               {.method = 1, .postText = "z", .cookies = &cookies, .completeHeaders = false});
    ASSERT_EQ(server.Requests().size(), 1u);
    const HeaderList expected = {{"Host", server.HostPort()},
                                 {"User-Agent", kAgent},
                                 {"Content-Length", "1"},
                                 {"Cookie", "a=1"}};
    HeaderList got = server.Requests()[0].headers;
    std::sort(got.begin() + 2, got.end());
    EXPECT_EQ(got, expected);
}

TEST_F(WebRequestTest, EmptyHeaderValueIsSent) {
    server.Handle([](const RecordedRequest&) { return Answer(200, ""); });
    WebRequest(server.Origin() + "/", {.extraHeaders = "X-Empty:"});
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(CountHeader(server.Requests()[0], "X-Empty"), 1);
}

TEST_F(WebRequestTest, PostSendsTheTextWithItsContentType) {
    server.Handle([](const RecordedRequest& r) { return Answer(200, "got " + r.body); });
    EXPECT_EQ(AsString(WebRequest(server.Origin() + "/form", {.method = 1, .postText = "a=1"})),
              "got a=1");
    const auto request = server.Requests().at(0);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.body, "a=1");
    EXPECT_EQ(request.Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(request.Header("Content-Length"), "3");
    EXPECT_EQ(CountHeader(request, "Expect"), 0);
}

TEST_F(WebRequestTest, PostBytesWinOverPostText) {
    server.Handle([](const RecordedRequest&) { return Answer(200, ""); });
    const Bytes bytes = {'b', 0, 0xFF, 'c'};
    WebRequest(server.Origin() + "/", {.method = 1,
                                       .postText = "text",
                                       .extraHeaders = "Content-Type: application/octet-stream",
                                       .postBytes = bytes});
    const auto request = server.Requests().at(0);
    EXPECT_EQ(request.body, std::string("b\0\xFF"
                                        "c",
                                        4));
    EXPECT_EQ(CountHeader(request, "Content-Type"), 1);
    EXPECT_EQ(request.Header("Content-Type"), "application/octet-stream");
}

TEST_F(WebRequestTest, LargePostBodyGoesOutWithoutExpect) {
    server.Handle(
        [](const RecordedRequest& r) { return Answer(200, std::to_string(r.body.size())); });
    const std::string big(2 << 20, 'x');
    EXPECT_EQ(AsString(WebRequest(server.Origin() + "/", {.method = 3, .postText = big})),
              std::to_string(big.size()));
    const auto request = server.Requests().at(0);
    EXPECT_EQ(request.method, "PUT");
    EXPECT_EQ(CountHeader(request, "Expect"), 0);
    EXPECT_EQ(CountHeader(request, "Content-Type"), 0);
}

struct MethodCase {
    int method;
    const char* name;
    const char* postText;
    const char* body;           // what the server receives
    const char* contentLength;  // "" when none is sent
};

TEST_F(WebRequestTest, MethodTable) {
    server.Handle([](const RecordedRequest& r) {
        return Answer(200, r.method == "HEAD" ? "unseen" : "answer");
    });
    const MethodCase cases[] = {
        {0, "GET", "ignored", "", ""}, {1, "POST", "p", "p", "1"},
        {1, "POST", "", "", "0"},  // an empty form still says its length
        {2, "HEAD", "", "", ""},       {2, "HEAD", "h", "", ""},  // a HEAD request carries no body
        {3, "PUT", "u", "u", "1"},     {3, "PUT", "", "", "0"},
        {4, "OPTIONS", "", "", ""},    {5, "DELETE", "d", "d", "1"},
        {5, "DELETE", "", "", ""},     {6, "TRACE", "", "", ""},
        {7, "CONNECT", "", "", ""},    {9, "GET", "ignored", "", ""},
        {-1, "GET", "", "", ""},
    };
    size_t seen = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.method) + " " + c.postText);
        Text headers;
        const Bytes body =
            WebRequest(server.Origin() + "/m",
                       {.method = c.method, .postText = c.postText, .responseHeaders = &headers});
        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), ++seen);
        EXPECT_EQ(requests.back().method, c.name);
        EXPECT_EQ(requests.back().target, "/m");
        EXPECT_EQ(CountHeader(requests.back(), "Content-Type"), c.method == 1 ? 1 : 0);
        EXPECT_EQ(requests.back().body, c.body);
        EXPECT_EQ(requests.back().Header("Content-Length"), c.contentLength);
        EXPECT_EQ(AsString(body), std::string(c.name) == "HEAD" ? "" : "answer");
        EXPECT_EQ(headers.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    }
}

TEST_F(WebRequestTest, ResponseHeadersAreTheRawBlock) {
    server.Handle([](const RecordedRequest&) {
        ScriptedResponse r;
        r.rawResponse = "HTTP/1.1 200 OK\r\nX-One: 1\r\nx-two:2\r\nContent-Length: 2\r\n\r\nok";
        return r;
    });
    Text headers;
    EXPECT_EQ(AsString(WebRequest(server.Origin() + "/", {.responseHeaders = &headers})), "ok");
    EXPECT_EQ(headers, "HTTP/1.1 200 OK\r\nX-One: 1\r\nx-two:2\r\nContent-Length: 2\r\n\r\n");
}

TEST_F(WebRequestTest, HeadersOfBareLineFeedsComeBackWithCrLf) {
    server.Handle([](const RecordedRequest&) {
        ScriptedResponse r;
        r.rawResponse = "HTTP/1.1 200 OK\nSet-Cookie: lf=1\nContent-Length: 1\n\nz";
        return r;
    });
    Text headers, cookies;
    EXPECT_EQ(AsString(WebRequest(server.Origin() + "/",
                                  {.cookies = &cookies, .responseHeaders = &headers})),
              "z");
    EXPECT_EQ(headers, "HTTP/1.1 200 OK\r\nSet-Cookie: lf=1\r\nContent-Length: 1\r\n\r\n");
    EXPECT_EQ(cookies, "lf=1");
}

TEST_F(WebRequestTest, ChunkedBodyAndItsTrailer) {
    server.Handle([](const RecordedRequest&) {
        ScriptedResponse r;
        r.rawResponse =
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTrailer: X-T\r\n\r\n"
            "3\r\nabc\r\n2\r\nde\r\n0\r\nX-T: late\r\n\r\n";
        return r;
    });
    Text headers;
    EXPECT_EQ(AsString(WebRequest(server.Origin() + "/", {.responseHeaders = &headers})), "abcde");
    EXPECT_EQ(headers, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTrailer: X-T\r\n\r\n");
}

TEST_F(WebRequestTest, LargeBodyArrivesWhole) {
    std::string big(5 << 20, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 251);
    server.Handle([&](const RecordedRequest&) { return Answer(200, big); });
    EXPECT_TRUE(AsString(WebRequest(server.Origin() + "/big")) == big);
    // Without a length the body is read to the end of the connection.
    server.Handle([&](const RecordedRequest&) {
        ScriptedResponse r;
        r.rawResponse = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + big;
        r.close = true;
        return r;
    });
    EXPECT_TRUE(AsString(WebRequest(server.Origin() + "/big")) == big);
}

TEST_F(WebRequestTest, CallsFromSeveralThreadsShareTheCookieStore) {
    server.Handle([](const RecordedRequest& r) {
        return Answer(
            200, r.target,
            {{"Set-Cookie", "t" + r.target.substr(r.target.rfind('/') + 1) + "=1; path=/threads"}});
    });
    std::vector<std::thread> threads;
    std::atomic<int> right{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i) {
                const std::string path = "/threads/" + std::to_string(t * 10 + i);
                if (AsString(WebRequest(server.Origin() + path)) == path) ++right;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(right.load(), 80);
    WebRequest(server.Origin() + "/threads/last");
    const std::string sent = server.Requests().back().Header("Cookie");
    for (int n = 0; n < 80; ++n)
        EXPECT_NE(sent.find("t" + std::to_string(n) + "=1"), std::string::npos) << n;
}

}  // namespace
