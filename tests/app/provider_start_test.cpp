// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The program's side of the provider, with the real provider: a stopped one,
// or one that lost a socket, is replaced; each reason it cannot start is
// said once, and one that served and was killed is no failure to start.
#include "app/providerstart.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/files.h"

namespace {

using namespace std::chrono_literals;

// The process listening on the Unix socket at `path`; -1 when none.
pid_t ListenerPid(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    ucred peer{};
    socklen_t length = sizeof peer;
    const bool known = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0;
    close(fd);
    return known ? peer.pid : -1;
}

bool Alive(pid_t pid) {
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// Private folders for the providers of one test, and the program's stderr
// in a file while it runs.
class ProviderStartTest : public testing::Test {
protected:
    void SetUp() override {
        const auto database =
            std::filesystem::path(LINDQUA_OFFLINE_EXECUTABLE).parent_path() / "lindqua-offline.db";
        if (!std::filesystem::exists(database)) GTEST_SKIP() << "no database was built";
        char pattern[] = "/tmp/lindqua-provider-start-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        ASSERT_EQ(mkdir((root_ / "run").c_str(), 0700), 0);
        for (const char* name : {"XDG_RUNTIME_DIR", "XDG_STATE_HOME", "HOME"})
            if (const char* value = std::getenv(name)) saved_.emplace_back(name, value);
        setenv("XDG_RUNTIME_DIR", (root_ / "run").c_str(), 1);
        setenv("XDG_STATE_HOME", (root_ / "state").c_str(), 1);
        setenv("HOME", root_.c_str(), 1);
        SetProviderExecutable(LINDQUA_OFFLINE_EXECUTABLE);
        fflush(stderr);
        savedStderr_ = dup(STDERR_FILENO);
        const int file = open((root_ / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(file, STDERR_FILENO);
        close(file);
    }
    void TearDown() override {
        if (root_.empty()) return;
        for (const auto& socket : {HttpSocket(), HttpsSocket()})
            if (const pid_t pid = ListenerPid(socket); pid > 0) {
                kill(pid, SIGCONT);
                kill(pid, SIGTERM);
            }
        fflush(stderr);
        dup2(savedStderr_, STDERR_FILENO);
        close(savedStderr_);
        for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
        SetProviderExecutable("");
        std::this_thread::sleep_for(500ms);  // the providers remove their sockets
        std::filesystem::remove_all(root_);
    }
    std::filesystem::path HttpSocket() const { return root_ / "run" / "lindqua" / "http.sock"; }
    std::filesystem::path HttpsSocket() const { return root_ / "run" / "lindqua" / "https.sock"; }
    std::string Said() const {
        fflush(stderr);
        return ReadFile(root_ / "stderr");
    }
    // A provider stand-in that says `line` and ends with status 1.
    std::string Failing(const std::string& name, const std::string& line) const {
        const auto script = root_ / name;
        std::ofstream(script) << "#!/bin/sh\necho '" << line << "' >&2\nexit 1\n";
        chmod(script.c_str(), 0755);
        return script.string();
    }

    std::filesystem::path root_;
    std::vector<std::pair<std::string, std::string>> saved_;
    int savedStderr_ = -1;
};

TEST_F(ProviderStartTest, StoppedProviderOrOneWithoutItsSocketIsReplaced) {
    ASSERT_TRUE(EnsureProviderAnswers(HttpSocket().string())) << Said();
    const pid_t first = ListenerPid(HttpSocket());
    ASSERT_GT(first, 0);
    EXPECT_TRUE(EnsureProviderAnswers(HttpSocket().string())) << "a serving one is kept";
    EXPECT_EQ(ListenerPid(HttpSocket()), first);

    struct Case {
        const char* reason;
        std::function<void(pid_t)> spoil;
        std::filesystem::path asked;
    };
    const Case cases[] = {
        {"stopped: its socket still takes connections, nothing answers",
         [](pid_t pid) { kill(pid, SIGSTOP); }, HttpSocket()},
        {"its HTTPS socket was deleted", [this](pid_t) { unlink(HttpsSocket().c_str()); },
         HttpsSocket()},
    };
    pid_t serving = first;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        c.spoil(serving);
        EXPECT_TRUE(EnsureProviderAnswers(c.asked.string())) << Said();
        const pid_t now = ListenerPid(HttpSocket());
        EXPECT_GT(now, 0);
        EXPECT_NE(now, serving) << "the provider was not replaced";
        EXPECT_FALSE(Alive(serving)) << "the old provider is still there";
        EXPECT_GT(ListenerPid(HttpsSocket()), 0) << "both sockets serve again";
        serving = now;
    }
    EXPECT_EQ(Said().find("could not start"), std::string::npos) << Said();
}

TEST_F(ProviderStartTest, EachReasonItCannotStartIsSaidOnceAndAKilledOneIsNone) {
    ASSERT_TRUE(EnsureProviderAnswers(HttpSocket().string())) << Said();
    const pid_t served = ListenerPid(HttpSocket());
    ASSERT_GT(served, 0);
    kill(served, SIGKILL);
    for (int i = 0; i < 200 && Alive(served); ++i) std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(100ms);  // its watcher reaps it

    SetProviderExecutable(Failing("first", "lindqua-offline: the first reason"));
    EXPECT_FALSE(EnsureProviderAnswers(HttpSocket().string()));
    EXPECT_FALSE(EnsureProviderAnswers(HttpSocket().string()));
    SetProviderExecutable(Failing("second", "lindqua-offline: the second reason"));
    EXPECT_FALSE(EnsureProviderAnswers(HttpSocket().string()));
    std::this_thread::sleep_for(300ms);
    const std::string said = Said();
    const std::string report = "lindqua: the offline provider could not start: ";
    EXPECT_EQ(said.find(report + "it was ended by signal"), std::string::npos) << said;
    for (const char* reason : {"the first reason", "the second reason"}) {
        const std::string line = report + "lindqua-offline: " + reason;
        const size_t at = said.find(line);
        EXPECT_NE(at, std::string::npos) << said;
        EXPECT_EQ(said.find(line, at + 1), std::string::npos) << "said twice: " << said;
    }
}

}  // namespace
