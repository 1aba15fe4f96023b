// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Hosts routed through Unix sockets: the same request bytes over the socket,
// TLS checked as for the network, nothing of it on the network.
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "exchange_helpers.h"
#include "http/web_request.h"
#include "support/test_server.h"

namespace {

// Sets routes from a host and port to a Unix socket and checks, from the records of a server on
// the socket and often a second one on the network, which way a WebRequest went. The two servers
// answer with different bodies, so a request that took the wrong way shows in the result as well
// as in the records. Routes belong to the process and not to a request: they are set before the
// exchange and cleared in TearDown.
const std::string kAgent = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";

class UnixSocketTest : public ExchangeTest {
protected:
    void SetUp() override {
        ExchangeTest::SetUp();
        // An empty TMPDIR counts as unset; otherwise the folder would be created directly under
        // the root.
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/lindqua-route.XXXXXX";
        // mkdtemp writes the final name over the X characters in place, so it needs the string's
        // own buffer, and the path may be copied only afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override {
        // Without this, later tests would still be routed to sockets in a folder that is about to
        // be removed.
        SetUnixSocketRoutes({});
        ExchangeTest::TearDown();
        std::filesystem::remove_all(folder_);
    }
    // Only joins the path; the socket itself appears when a TestServer is created on it.
    std::string SocketPath(const char* name) const { return (folder_ / name).string(); }
    std::filesystem::path folder_;
};

TEST_F(UnixSocketTest, DefaultHostsGoThroughTheirSocketsWithExactlyTheSameBytes) {
    struct Case {
        TestServer::Mode mode;
        std::string url;
        std::string target;
    };
    const Case cases[] = {
        {TestServer::Mode::Http, "http://127.0.0.1:8936/assets/bishun/animation/4e2d-bishun.gif",
         "/assets/bishun/animation/4e2d-bishun.gif"},
        {TestServer::Mode::Https, "https://127.0.0.1:8937/s?wd=%E4%B8%AD&device=pc&from=home",
         "/s?wd=%E4%B8%AD&device=pc&from=home"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const bool https = c.mode == TestServer::Mode::Https;
        TestServer local(c.mode, TestServer::UnixSocket{SocketPath(https ? "s.sock" : "p.sock")});
        local.Handle([](const RecordedRequest&) { return Answer(200, "from the socket"); });
        // TLS over the socket checks the certificate against 127.0.0.1 as usual.
        if (https) SetTrustedCaBundle(TestCertificatePath());
        // Both routes are set in each row although only one socket has a server, so the port in
        // the address has to select the right one.
        SetUnixSocketRoutes(
            {{"127.0.0.1:8936", SocketPath("p.sock")}, {"127.0.0.1:8937", SocketPath("s.sock")}});
        EXPECT_EQ(AsString(WebRequest(c.url)), "from the socket");
        const auto requests = local.Requests();
        ASSERT_EQ(requests.size(), 1u);
        const std::string host = https ? "127.0.0.1:8937" : "127.0.0.1:8936";
        // The comparison covers the complete request, which shows that the route leaves no trace
        // in it: Host and Referer keep the network address with its port, and the socket's path
        // appears nowhere.
        EXPECT_EQ(requests[0].raw, "GET " + c.target + " HTTP/1.1\r\nHost: " + host +
                                       "\r\nUser-Agent: " + kAgent +
                                       "\r\nAccept: */*\r\nReferer: " + c.url +
                                       "\r\nAccept-Language: zh-cn\r\n\r\n");
    }
}

TEST_F(UnixSocketTest, TlsOverTheSocketStillChecksTheCertificate) {
    // The test certificate is not trusted here: the exchange fails, as it would over TCP.
    TestServer local(TestServer::Mode::Https, TestServer::UnixSocket{SocketPath("s.sock")});
    local.Handle([](const RecordedRequest&) { return Answer(200, "unchecked"); });
    SetUnixSocketRoutes({{"127.0.0.1:8937", SocketPath("s.sock")}});
    EXPECT_EQ(AsString(WebRequest("https://127.0.0.1:8937/s?wd=x")), "");
    // The handshake fails before any request is sent, so the socket's server has none to record.
    EXPECT_TRUE(local.Requests().empty());
}

TEST_F(UnixSocketTest, OtherHostsAndProxiedRequestsGoOverTheNetwork) {
    TestServer local(TestServer::Mode::Http, TestServer::UnixSocket{SocketPath("p.sock")});
    TestServer network;
    local.Handle([](const RecordedRequest&) { return Answer(200, "socket"); });
    network.Handle([](const RecordedRequest&) { return Answer(200, "network"); });
    SetUnixSocketRoutes({{"127.0.0.1:8936", SocketPath("p.sock")}});
    // A host set by its own variable, say.
    EXPECT_EQ(AsString(WebRequest(network.Origin() + "/p")), "network");
    // Through a proxy: the proxy decides where it goes.
    EXPECT_EQ(AsString(WebRequest("http://127.0.0.1:8936/q", {.proxy = network.HostPort()})),
              "network");
    const auto requests = network.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, "/p");
    // A proxy receives the full address as the target, unlike the bare path of the direct request
    // above.
    EXPECT_EQ(requests[1].target, "http://127.0.0.1:8936/q");
    // The second request names the routed host, yet the proxy takes precedence over the route.
    EXPECT_TRUE(local.Requests().empty());
}

TEST_F(UnixSocketTest, UnansweredSocketNeverFallsBackToTheNetwork) {
    struct Case {
        const char* reason;
        // With 2 the first attempt finds no socket, the hook creates it, and the second attempt
        // gets "started".
        int hook;  // 0 none, 1 returns false, 2 starts the server and returns true
        std::string expected;
        int calls;
    };
    const Case cases[] = {
        {"no one to ask", 0, "", 0},
        {"the hook cannot help", 1, "", 1},
        {"the hook starts the server: one more try", 2, "started", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // The routed host is a real server on the network, which must never be asked.
        TestServer network;
        network.Handle([](const RecordedRequest&) { return Answer(200, "network"); });
        const std::string path = SocketPath("missing.sock");
        std::unique_ptr<TestServer> started;
        int calls = 0;
        std::function<bool(const std::string&)> hook;
        // The comma counts the call first and then yields false, which ends the exchange without
        // another attempt.
        if (c.hook == 1) hook = [&](const std::string&) { return ++calls, false; };
        if (c.hook == 2)
            hook = [&](const std::string& socket) {
                ++calls;
                EXPECT_EQ(socket, path);
                // The server is held outside the hook because it has to outlive the call and
                // answer the repeated attempt.
                started = std::make_unique<TestServer>(TestServer::Mode::Http,
                                                       TestServer::UnixSocket{socket});
                started->Handle([](const RecordedRequest&) { return Answer(200, "started"); });
                return true;
            };
        // The route covers the address of a server that really listens, so a fallback to the
        // network would succeed and return "network" instead of failing unnoticed.
        SetUnixSocketRoutes({{network.HostPort(), path}}, hook);
        EXPECT_EQ(AsString(WebRequest(network.Origin() + "/p")), c.expected);
        // One call at most: the hook is not asked again after it has declined or helped.
        EXPECT_EQ(calls, c.calls);
        EXPECT_TRUE(network.Requests().empty());
        // The hook refers to variables of this pass of the loop, so it has to be dropped before
        // they go out of scope.
        SetUnixSocketRoutes({});
        started.reset();
    }
}

TEST_F(UnixSocketTest, BlockedRouteFailsWithoutConnecting) {
    TestServer network;
    network.Handle([](const RecordedRequest&) { return Answer(200, "network"); });
    // An empty path blocks the host: there is neither a socket to try nor a server to start, so
    // the hook must not run even though it is supplied.
    SetUnixSocketRoutes({{network.HostPort(), ""}}, [](const std::string&) {
        ADD_FAILURE() << "a blocked host has no server to start";
        return false;
    });
    EXPECT_EQ(AsString(WebRequest(network.Origin() + "/p")), "");
    // Counting connections is stricter than counting requests, as it would also show a connection
    // that was opened and closed without sending anything.
    EXPECT_EQ(network.Connections(), 0);
}

// A check before each exchange: a server it finds unfit is never sent the
// request (a stopped one would hold it until the time-out).
TEST_F(UnixSocketTest, CheckBeforeEachExchangeCanKeepTheRequestUnsent) {
    const std::string path = SocketPath("checked.sock");
    TestServer local(TestServer::Mode::Http, TestServer::UnixSocket{path});
    local.Handle([](const RecordedRequest&) { return Answer(200, "checked"); });
    for (const bool fit : {false, true}) {
        SCOPED_TRACE(fit ? "fit" : "unfit");
        int checks = 0;
        SetUnixSocketRoutes({{"127.0.0.1:8936", path}}, {}, [&](const std::string& socket) {
            EXPECT_EQ(socket, path);
            return ++checks, fit;
        });
        EXPECT_EQ(AsString(WebRequest("http://127.0.0.1:8936/p")), fit ? "checked" : "");
        EXPECT_EQ(checks, 1);
        EXPECT_EQ(local.Connections(), fit ? 1 : 0);
    }
}

// A folder that did not exist when the routes were set, made by someone
// else meanwhile (open to others, with a server in it), is judged at the
// connection: nothing is sent there, then or later.
TEST_F(UnixSocketTest, FolderIsJudgedAtEveryConnectionAndForeignOnceIsForeignForGood) {
    const std::filesystem::path late = folder_ / "late";
    const std::string path = (late / "p.sock").string();
    SetUnixSocketRoutes({{"127.0.0.1:8936", path}}, [](const std::string&) { return false; });
    ASSERT_EQ(mkdir(late.c_str(), 0755), 0);
    ASSERT_EQ(chmod(late.c_str(), 0755), 0);
    TestServer planted(TestServer::Mode::Http, TestServer::UnixSocket{path});
    planted.Handle([](const RecordedRequest&) { return Answer(200, "planted"); });
    EXPECT_EQ(AsString(WebRequest("http://127.0.0.1:8936/p")), "");
    // Made private afterwards, it stays refused: it was somebody else's.
    ASSERT_EQ(chmod(late.c_str(), 0700), 0);
    EXPECT_EQ(AsString(WebRequest("http://127.0.0.1:8936/p")), "");
    EXPECT_EQ(planted.Connections(), 0);
}

// A server of another user behind a socket in this user's own folder (made
// while the folder was open, say) is refused on its credentials.
TEST_F(UnixSocketTest, ServerOfAnotherUserIsRefusedBeforeTheRequestGoesOut) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run a server as a second user";
    const std::string path = SocketPath("other.sock");
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The listener's credentials are those of whoever called listen().
        if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0 ||
            listen(fd, 4) != 0 || write(report[1], "L", 1) != 1)
            _exit(2);
        const int connection = accept(fd, nullptr, nullptr);
        pollfd p{connection, POLLIN, 0};
        char buffer[4096];
        const ssize_t n = poll(&p, 1, 2000) > 0 ? read(connection, buffer, sizeof buffer) : 0;
        const char got = n > 0 ? 'r' : 'n';
        if (write(report[1], &got, 1) != 1) _exit(4);
        _exit(0);
    }
    close(fd);
    close(report[1]);
    char got = 0;
    ASSERT_EQ(read(report[0], &got, 1), 1) << "the other user's server did not start";
    SetUnixSocketRoutes({{"127.0.0.1:8936", path}});
    EXPECT_EQ(AsString(WebRequest("http://127.0.0.1:8936/p")), "");
    EXPECT_EQ(read(report[0], &got, 1), 1);
    EXPECT_EQ(got, 'n') << "the request reached the other user's server";
    close(report[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
