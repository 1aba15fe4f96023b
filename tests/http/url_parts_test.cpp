// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "http/url_parts.h"

#include <climits>
#include <optional>

#include <gtest/gtest.h>

namespace {

struct AddressCase {
    const char* url;
    const char* host;
    const char* hostWithPort;
    int port;
    const char* path;
    const char* why;
};

const AddressCase kAddresses[] = {
    {"http://a.b.c/x/y?k=v", "a.b.c", "a.b.c", 80, "/x/y?k=v", "query stays in the path"},
    {"HTTPS://A.B.C:8443/X", "a.b.c", "a.b.c:8443", 8443, "/X",
     "host lowered, path keeps its case"},
    {"https://a.b.c", "a.b.c", "a.b.c", 443, "/", "no path gives /"},
    {"a.b.c/x", "a.b.c", "a.b.c", 80, "/x", "no scheme is http"},
    {"http://srv:8080/p", "srv", "srv:8080", 8080, "/p", "explicit port"},
    {"http://srv:abc/", "srv", "srv:abc", 0, "/", "port without digits is 0"},
    {"", "", "", 80, "/", "empty address"},
    {"http://srv/p#frag", "srv", "srv", 80, "/p#frag", "fragment stays in the path"},
    {"HtTp://Srv/A/B", "srv", "srv", 80, "/A/B", "scheme in mixed case"},
    {"http://t/x", "t", "t", 80, "/x", "a host that also occurs inside the scheme"},
    {"https://p:9/q", "p", "p:9", 9, "/q", "a one-letter host inside https"},
    {"http://srv", "srv", "srv", 80, "/", "no slash after the host"},
    {"http://srv?x=1", "srv?x=1", "srv?x=1", 80, "/",
     "a query without a path is part of the host text"},
    // What a URL parser would read as another host stays in the host text;
    // the web request then fails rather than connect anywhere.
    {"http://evil.example#@127.0.0.1/x", "evil.example#@127.0.0.1", "evil.example#@127.0.0.1", 80,
     "/x", "a number sign and an at sign in the host"},
    {"http://127.0.0.1@evil.example/", "127.0.0.1@evil.example", "127.0.0.1@evil.example", 80, "/",
     "an at sign in the host"},
    {"http://127.0.0.1:81#@evil/x", "127.0.0.1", "127.0.0.1:81#@evil", 81, "/x",
     "the port's digits end at the number sign"},
};

TEST(UrlParts, HostPortAndPathOfAddresses) {
    for (const auto& c : kAddresses) {
        SCOPED_TRACE(std::string(c.url) + ": " + c.why);
        EXPECT_EQ(UrlHost(c.url), c.host);
        EXPECT_EQ(UrlHost(c.url, false, true), c.hostWithPort);
        EXPECT_EQ(UrlPort(c.url), c.port);
        EXPECT_EQ(UrlPath(c.url), c.path);
    }
}

struct LevelCase {
    const char* url;
    bool mainDomainOnly;
    bool keepPort;
    std::optional<int> levels;
    const char* host;
    const char* why;
};

const LevelCase kLevels[] = {
    {"http://w.x.y.z/p", true, false, std::nullopt, "y.z", "main domain: last two labels"},
    {"http://srv/", true, false, std::nullopt, "srv", "one label stays"},
    {"http://w.x.y.z/p", true, false, 0, "z", "levels 0 with main domain"},
    {"http://w.x.y.z/p", false, false, 0, "y.z", "levels 0 without"},
    {"http://w.x.y.z/p", true, false, 1, "y.z", "levels 1 with main domain"},
    {"http://w.x.y.z/p", false, false, 1, "x.y.z", "levels 1 without"},
    {"http://w.x.y.z/p", true, false, 2, "x.y.z", "levels 2 with main domain"},
    {"http://w.x.y.z/p", false, false, 2, "w.x.y.z", "levels 2 without"},
    {"http://w.x.y.z/p", true, false, 3, "w.x.y.z", "more levels than labels"},
    {"http://w.x.y.z/p", false, false, 3, "w.x.y.z", "more levels than labels"},
    {"http://w.x.y.z/p", true, false, 7, "w.x.y.z", "far more levels"},
    {"http://w.x.y.z/p", true, false, -2, "z", "negative levels act as 0"},
    {"http://w.x.y.z/p", false, false, -1, "y.z", "negative levels act as 0"},
    {"https://W.X.Y.Z:81/p", true, true, 1, "y.z:81", "https removed, port kept"},
    {"https://W.X.Y.Z:81/p", true, false, 1, "y.z", "port cut after the levels"},
    {"http://w.x.y.z:8080/p", true, true, std::nullopt, "y.z:8080", "main domain keeps the port"},
    {"w.x.y.z", false, false, 0, "y.z", "levels without a scheme"},
    {"http://y.z./", true, false, 0, "z.", "a final dot is never found from the end"},
    {"http://srv/", true, false, 0, "srv", "no dot: the whole host"},
    {"http://w.x.y.z/p", true, false, INT_MAX, "w.x.y.z", "huge levels stop once no dot is left"},
    {"http://w.x.y.z/p", false, false, INT_MAX, "w.x.y.z", "huge levels stop once no dot is left"},
};

TEST(UrlParts, HostLevelsAndMainDomain) {
    for (const auto& c : kLevels) {
        SCOPED_TRACE(std::string(c.url) + ": " + c.why);
        EXPECT_EQ(UrlHost(c.url, c.mainDomainOnly, c.keepPort, c.levels), c.host);
    }
}

TEST(UrlParts, LevelsZeroDiffersFromLevelsAbsent) {
    EXPECT_EQ(UrlHost("http://w.x.y.z/p", true, false, 0), "z");
    EXPECT_EQ(UrlHost("http://w.x.y.z/p", true, false), "y.z");
}

}  // namespace
