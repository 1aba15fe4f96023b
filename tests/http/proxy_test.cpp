// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Proxies given by the caller, and the environment's proxy variables ignored
// on a direct connection.
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "exchange_helpers.h"
#include "http/web_request.h"
#include "support/test_server.h"
#include "support/tunnel_proxy.h"

namespace {

class ProxyTest : public ExchangeTest {
protected:
    TestServer target;
    ProxyTest() {
        target.Handle([](const RecordedRequest& r) { return Answer(200, "target " + r.target); });
    }
};

TEST_F(ProxyTest, HttpProxySeesTheRequest) {
    TestServer proxy;  // answers in the target's stead, as a caching proxy would
    proxy.Handle([](const RecordedRequest&) { return Answer(200, "from the proxy"); });
    const std::string url = target.Origin() + "/p?q=1";
    EXPECT_EQ(AsString(WebRequest(url, {.proxy = proxy.HostPort()})), "from the proxy");
    ASSERT_EQ(proxy.Requests().size(), 1u);
    const auto request = proxy.Requests()[0];
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, url);
    const HeaderList expected = {
        {"Host", target.HostPort()},
        {"User-Agent", "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)"},
        {"Accept", "*/*"},
        {"Referer", url},
        {"Accept-Language", "zh-cn"}};
    EXPECT_EQ(request.headers, expected);
    EXPECT_TRUE(target.Requests().empty());
}

// A host name in another script goes out in its ASCII form, whatever the
// locale: the URL holds it in code page 936, which curl would have read as
// the locale's character set.
TEST_F(ProxyTest, HostNamesInOtherScriptsGoOutInTheirAsciiForm) {
    TestServer proxy;
    proxy.Handle([](const RecordedRequest&) { return Answer(200, "from the proxy"); });
    struct Case {
        Text host;  // code page 936
        const char* ascii;
    };
    const Case cases[] = {
        {"\xD6\xD0\xCE\xC4.example", "xn--fiq228c.example"},  // 中文
        {"b\xA8\xB9"
         "cher.example",
         "xn--bcher-kva.example"},  // bücher
        {"plain.example", "plain.example"},
    };
    size_t seen = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ascii);
        EXPECT_EQ(AsString(WebRequest("http://" + c.host + ":81/p", {.proxy = proxy.HostPort()})),
                  "from the proxy");
        const auto requests = proxy.Requests();
        ASSERT_EQ(requests.size(), ++seen);
        EXPECT_EQ(requests.back().target, std::string("http://") + c.ascii + ":81/p");
        EXPECT_EQ(requests.back().Header("Host"), std::string(c.ascii) + ":81");
    }
    // Bytes that are no name at all go nowhere.
    EXPECT_TRUE(WebRequest("http://\xFF\xFE.example/p", {.proxy = proxy.HostPort()}).empty());
    EXPECT_EQ(proxy.Requests().size(), seen);
}

TEST_F(ProxyTest, HttpsGoesThroughTheProxyInATunnel) {
    SetTrustedCaBundle(TestCertificatePath());
    TestServer secure(TestServer::Mode::Https);
    secure.Handle([](const RecordedRequest&) { return Answer(200, "tunnelled"); });
    TunnelProxy proxy(TunnelProxy::Kind::HttpConnect);
    Text headers;
    EXPECT_EQ(AsString(WebRequest(secure.Origin() + "/s",
                                  {.responseHeaders = &headers, .proxy = proxy.HostPort()})),
              "tunnelled");
    ASSERT_EQ(proxy.Requests().size(), 1u);
    EXPECT_EQ(proxy.Requests()[0], "CONNECT " + secure.HostPort() + " HTTP/1.1");
    ASSERT_EQ(secure.Requests().size(), 1u);
    EXPECT_EQ(secure.Requests()[0].target, "/s");
    // The proxy's own answer to CONNECT is not the response.
    EXPECT_EQ(headers.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
}

TEST_F(ProxyTest, SocksProxyCarriesPlainAndSecureRequests) {
    TunnelProxy proxy(TunnelProxy::Kind::Socks4);
    EXPECT_EQ(AsString(WebRequest(target.Origin() + "/p",
                                  {.proxy = proxy.HostPort(), .socksProxy = true})),
              "target /p");
    SetTrustedCaBundle(TestCertificatePath());
    TestServer secure(TestServer::Mode::Https);
    secure.Handle([](const RecordedRequest&) { return Answer(200, "secure via socks"); });
    EXPECT_EQ(AsString(WebRequest(secure.Origin() + "/s",
                                  {.proxy = proxy.HostPort(), .socksProxy = true})),
              "secure via socks");
    const std::vector<std::string> expected = {"SOCKS4 CONNECT " + target.HostPort(),
                                               "SOCKS4 CONNECT " + secure.HostPort()};
    EXPECT_EQ(proxy.Requests(), expected);
    ASSERT_EQ(target.Requests().size(), 1u);
    EXPECT_EQ(target.Requests()[0].target, "/p");
}

TEST_F(ProxyTest, UnreachableProxyFails) {
    Text headers;
    EXPECT_TRUE(
        WebRequest(target.Origin() + "/p", {.responseHeaders = &headers,
                                            .proxy = "127.0.0.1:" + std::to_string(RefusedPort())})
            .empty());
    EXPECT_TRUE(target.Requests().empty());
}

// Sets environment variables for one scope, and puts the old values back.
class ScopedEnvironment {
public:
    void Set(const char* name, const std::string& value) {
        const char* old = std::getenv(name);
        saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        ::setenv(name, value.c_str(), 1);
    }
    void Unset(const char* name) {
        const char* old = std::getenv(name);
        saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        ::unsetenv(name);
    }
    ~ScopedEnvironment() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// no_proxy names the hosts that the environment's proxy is not for; it has
// no say over a proxy the caller gave.
TEST_F(ProxyTest, NoProxyVariablesDoNotSkipTheCallersProxy) {
    ScopedEnvironment environment;
    for (const char* list : {"127.0.0.1", "127.0.0.1,localhost", "*"}) {
        SCOPED_TRACE(list);
        environment.Set("no_proxy", list);
        environment.Set("NO_PROXY", list);
        TestServer proxy;
        proxy.Handle([](const RecordedRequest&) { return Answer(200, "from the proxy"); });
        EXPECT_EQ(AsString(WebRequest(target.Origin() + "/p", {.proxy = proxy.HostPort()})),
                  "from the proxy");
        EXPECT_EQ(proxy.Requests().size(), 1u);
        TunnelProxy socks(TunnelProxy::Kind::Socks4);
        EXPECT_EQ(AsString(WebRequest(target.Origin() + "/s",
                                      {.proxy = socks.HostPort(), .socksProxy = true})),
                  "target /s");
        EXPECT_EQ(socks.Requests().size(), 1u);
        SetTrustedCaBundle(TestCertificatePath());
        TestServer secure(TestServer::Mode::Https);
        secure.Handle([](const RecordedRequest&) { return Answer(200, "tunnelled"); });
        TunnelProxy tunnel(TunnelProxy::Kind::HttpConnect);
        EXPECT_EQ(AsString(WebRequest(secure.Origin() + "/t", {.proxy = tunnel.HostPort()})),
                  "tunnelled");
        EXPECT_EQ(tunnel.Requests().size(), 1u);
    }
    EXPECT_EQ(target.Requests().size(), 3u) << "only the tunnels reach the target";
}

TEST_F(ProxyTest, DirectIgnoresTheEnvironmentsProxy) {
    TestServer proxy;
    proxy.Handle([](const RecordedRequest&) { return Answer(200, "from the proxy"); });
    ScopedEnvironment environment;
    for (const char* name :
         {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
        environment.Set(name, proxy.Origin());
    }
    environment.Unset("no_proxy");
    environment.Unset("NO_PROXY");
    EXPECT_EQ(AsString(WebRequest(target.Origin() + "/p")), "target /p");
    EXPECT_TRUE(proxy.Requests().empty());
    EXPECT_EQ(target.Requests().size(), 1u);
}

}  // namespace
