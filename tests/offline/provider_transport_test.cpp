// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The real provider's transport: private Unix sockets in its runtime folder,
// one provider per folder, idle exit, sockets from systemd, slow clients.
#include "provider_process.h"
#include "support/files.h"

#include <gtest/gtest.h>

#include <openssl/ssl.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

namespace {

using namespace std::chrono_literals;

// These tests run the real provider program as a child process and judge it from outside, by its
// sockets, exit status, error text and open descriptors. Each test gives the provider a fresh
// ProviderHome, so no two tests share folders or sockets. A provider is started through
// ProviderProcess, SpawnProvider, SpawnActivated, SpawnAs or RunProviderToEnd, and where one
// should serve, the tests usually wait for Ok() or its first line on stdout before they connect.
// Providers started by a bare spawn must be ended and reaped by the test itself, with SIGTERM and
// WaitOrKill.
const char* const kGif = "/assets/bishun/animation/4e2d-bishun.gif";

sockaddr_un UnixAddress(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The struct is zeroed and one byte is kept back, so the path always ends in a null. sun_path
    // holds 108 bytes on Linux, so a path must fit in 107 to arrive whole.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    return address;
}

// A listening Unix socket of the test's own at `path`; -1 when it cannot be made.
int ListenAt(const std::filesystem::path& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = UnixAddress(path);
    // The checks run left to right, so bind and listen are never tried on a failed socket. bind
    // creates the socket file and fails if anything already has that name. Closing the descriptor
    // later does not remove the file, which the stale socket test relies on.
    if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, 16) != 0) {
        if (fd >= 0) close(fd);
        return -1;
    }
    return fd;
}

// Gives a connected descriptor that the caller must close, or -1. Success only means that the
// kernel queued the connection, not that the provider has accepted it.
int ConnectTo(const std::filesystem::path& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = UnixAddress(path);
    if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return fd;
    if (fd >= 0) close(fd);
    return -1;
}

bool IsSocket(const std::filesystem::path& path) {
    struct stat st {};
    // lstat looks at the name itself, so a symbolic link to a socket does not count as a socket. A
    // missing path gives false.
    return lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// The inodes of the TCP sockets in LISTEN state that process `pid` holds.
std::set<std::string> ListeningTcpSockets(pid_t pid) {
    std::set<std::string> held;
    std::error_code ec;
    const std::filesystem::path fds = "/proc/" + std::to_string(pid) + "/fd";
    // With the error code, a process that is gone or may not be inspected gives an empty loop and
    // not an exception.
    for (const auto& entry : std::filesystem::directory_iterator(fds, ec)) {
        const std::string target = std::filesystem::read_symlink(entry.path(), ec).string();
        // A link reads like "socket:[12345]", 14 characters. Skipping the first 8 and taking 14 -
        // 9 = 5 leaves "12345", without the closing bracket.
        if (target.rfind("socket:[", 0) == 0) held.insert(target.substr(8, target.size() - 9));
    }
    std::set<std::string> listening;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::istringstream lines(ReadFile(table));
        std::string line;
        std::getline(lines, line);  // the column names
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            // The two queue sizes are joined by a colon, and so are the timer's two values, so
            // each pair reads as one word and the inode is the tenth.
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
                timeout >> inode;
            // State 0A is hexadecimal for 10, the kernel's number for LISTEN. The inode is
            // compared as text, just as it was cut from the link.
            if (state == "0A" && held.count(inode)) listening.insert(inode);
        }
    }
    return listening;
}

TEST(ProviderSocketsTest, ServesOnItsPrivateSocketsAndOnTcpOnlyWhenAsked) {
    ASSERT_EQ(MissingData(), "");
    {
        // The provider is declared after its home, so it is destroyed first and its folders
        // outlast it. The braces end this run before the one with TCP begins.
        const ProviderHome home;
        ProviderProcess provider(home, {}, false);
        ASSERT_TRUE(provider.Ok()) << provider.Stderr();
        struct stat st {};
        ASSERT_EQ(lstat(home.RuntimeFolder().c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u) << "the runtime folder it made is private";
        for (const auto& socket : {home.HttpSocket(), home.HttpsSocket()}) {
            ASSERT_EQ(lstat(socket.c_str(), &st), 0) << socket;
            EXPECT_TRUE(S_ISSOCK(st.st_mode)) << socket;
            // The mask 077 picks the bits of group and others. The owner's own bits are not
            // checked here.
            EXPECT_EQ(st.st_mode & 077, 0u) << socket << " is for its owner alone";
        }
        const Fetched gif = provider.Get(kGif);
        EXPECT_EQ(gif.status, 200);
        EXPECT_EQ(gif.contentType, "image/gif");
        // Nothing is served at "/", so a 404 is the sign of success: the handshake worked and an
        // HTTP answer came back. A fetch that gets no answer has status 0.
        EXPECT_EQ(provider.GetHttps("/").status, 404) << "TLS on the HTTPS socket";
        EXPECT_TRUE(ListeningTcpSockets(provider.Pid()).empty()) << "no TCP port unasked";
        EXPECT_EQ(provider.Stop(), 0) << provider.Stderr();
        EXPECT_FALSE(std::filesystem::exists(home.HttpSocket())) << "its sockets go with it";
        EXPECT_FALSE(std::filesystem::exists(home.HttpsSocket()));
    }
    {
        const ProviderHome home;
        ProviderProcess provider(home, {}, true);
        ASSERT_TRUE(provider.Ok()) << provider.Stderr();
        // Exactly two, one for each of the TCP requests that follow. A third listening port would
        // fail the test even if nothing used it.
        EXPECT_EQ(ListeningTcpSockets(provider.Pid()).size(), 2u);
        EXPECT_EQ(provider.GetTcp(kGif).status, 200);
        EXPECT_EQ(provider.GetHttpsTcp("/").status, 404) << "TLS on the HTTPS port";
        EXPECT_EQ(provider.Get(kGif).status, 200) << "and still on its socket";
    }
}

TEST(ProviderSocketsTest, OfTwoStartedAtOnceOneServesAndTheOtherExitsQuietly) {
    // Which of the two wins is a race, so it is run three times, each in a new home where neither
    // finds sockets or locks of an earlier round.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const ProviderHome home;
        const auto environment = home.Environment();
        const std::vector<std::string> args = {"--data", home.DataFolder().string()};
        pid_t pids[2];
        int outs[2];
        // Both are started before either is waited for, so that their startups overlap. Each has
        // its own error file, which lets the silence of the loser be checked apart from the
        // winner.
        for (int i = 0; i < 2; ++i)
            pids[i] = SpawnProvider(args, environment, home.Root() / ("err" + std::to_string(i)),
                                    &outs[i]);
        ASSERT_GT(pids[0], 0);
        ASSERT_GT(pids[1], 0);
        // Whichever ends first must end well and say nothing.
        int ended = -1, status = 0;
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        while (ended < 0 && std::chrono::steady_clock::now() < deadline) {
            // The loop stops at the first one reaped, so the other is left for WaitOrKill below.
            // WNOHANG keeps one running process from blocking the look at its twin.
            for (int i = 0; i < 2 && ended < 0; ++i) {
                int raw = 0;
                if (waitpid(pids[i], &raw, WNOHANG) == pids[i]) {
                    ended = i;
                    // WEXITSTATUS means something only after a normal exit. Death by a signal
                    // becomes -1 and so fails the check for 0.
                    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
                }
            }
            std::this_thread::sleep_for(20ms);
        }
        ASSERT_GE(ended, 0) << "both kept running";
        // Turns 0 into 1 and 1 into 0.
        const int other = 1 - ended;
        EXPECT_EQ(status, 0);
        EXPECT_EQ(ReadFile(home.Root() / ("err" + std::to_string(ended))), "");
        EXPECT_EQ(FetchOverSocket(home.HttpSocket(), false, kGif).status, 200)
            << ReadFile(home.Root() / ("err" + std::to_string(other)));
        kill(pids[other], SIGTERM);
        EXPECT_EQ(WaitOrKill(pids[other], 120), 0);
        // Closed only after both processes have ended, so that neither can write to a pipe that
        // has no reader.
        close(outs[0]);
        close(outs[1]);
    }
}

TEST(ProviderSocketsTest, EndsByItselfAfterTheIdleTimeButNotWhileAsked) {
    const ProviderHome home;
    // The requests below run for eight seconds, twice this idle time of 4. A timer counted from
    // the start, and not from the last request, would end the provider midway.
    ProviderProcess provider(home, {"--idle-exit", "4"}, false);
    ASSERT_TRUE(provider.Ok()) << provider.Stderr();
    // Asked twice a second for eight seconds, it stays.
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(provider.Get("/").status, 404);
        std::this_thread::sleep_for(500ms);
    }
    EXPECT_TRUE(provider.Running()) << "it ended while it was being asked";
    // No request is made from here on, so the exit has to come from the idle timer. Status 0 shows
    // that it counts as a normal end.
    EXPECT_EQ(provider.WaitForExit(60), 0) << provider.Stderr();
    EXPECT_FALSE(std::filesystem::exists(home.HttpSocket()));
    EXPECT_FALSE(std::filesystem::exists(home.HttpsSocket()));
}

TEST(ProviderSocketsTest, RefusesARuntimeFolderThatIsNotPrivate) {
    // `make` puts something at the runtime folder's path before the provider starts, and `says` is
    // the text that must then appear in its error output.
    struct Case {
        const char* reason;
        std::function<void(const std::filesystem::path&)> make;
        const char* says;
    };
    const Case cases[] = {
        {"group may enter", [](const auto& f) { mkdir(f.c_str(), 0750); }, "mode 0750"},
        {"others may enter", [](const auto& f) { mkdir(f.c_str(), 0701); }, "mode 0701"},
        {"group may write",
         [](const auto& f) {
             // mkdir is subject to the umask: with the common 022, a mode of 0720 would come out
             // as 0700 and the folder would be private after all. chmod is not, so the write bit
             // is sure to be set. The modes 0750 and 0701 above lose nothing to that umask.
             mkdir(f.c_str(), 0700);
             chmod(f.c_str(), 0720);
         },
         "mode 0720"},
        {"owned by another user",
         [](const auto& f) {
             mkdir(f.c_str(), 0700);
             // Giving a folder away needs root. Without it this call changes nothing, and the loop
             // below skips the case.
             [[maybe_unused]] int ignored = chown(f.c_str(), 4321, 4321);
         },
         "belongs to user 4321"},
        {"a link to a private folder",
         [](const auto& f) {
             // Two levels up from the runtime folder is home.Root(), where the last check of the
             // loop looks for "elsewhere". That folder has mode 0700, so the link itself is the
             // only ground for refusal.
             const auto target = f.parent_path().parent_path() / "elsewhere";
             mkdir(target.c_str(), 0700);
             symlink(target.c_str(), f.c_str());
         },
         "symbolic link"},
        {"a file", [](const auto& f) { std::ofstream(f) << "x"; }, "is not a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // Without root the folder would still belong to the test's user with mode 0700, and the
        // provider would rightly accept it.
        if (std::string(c.reason) == "owned by another user" && geteuid() != 0) continue;
        const ProviderHome home;
        c.make(home.RuntimeFolder());
        std::string errors;
        EXPECT_EQ(RunProviderToEnd(home, {}, &errors), 1);
        EXPECT_NE(errors.find("refusing the runtime folder"), std::string::npos) << errors;
        EXPECT_NE(errors.find(home.RuntimeFolder().string()), std::string::npos) << errors;
        EXPECT_NE(errors.find(c.says), std::string::npos) << errors;
        EXPECT_FALSE(IsSocket(home.RuntimeFolder() / "http.sock"));
        // This matters for the link case: no socket may be created through the link either. In the
        // other cases the path does not exist and the check holds by itself.
        EXPECT_FALSE(IsSocket(home.Root() / "elsewhere" / "http.sock"));
    }
}

// What the child wrote up to its first newline (a minute at most).
std::string FirstLine(int fd) {
    std::string line;
    char ch;
    pollfd p{fd, POLLIN, 0};
    while (line.find('\n') == std::string::npos && poll(&p, 1, 60000) > 0 && read(fd, &ch, 1) == 1)
        line += ch;
    return line;
}

// Without XDG_RUNTIME_DIR (su, a container) the folder is in the user's own
// state folder, which another account cannot make first as it could a name
// in the shared temporary folder.
TEST(ProviderSocketsTest, WithoutXdgRuntimeDirItUsesAFolderNoOtherAccountCanTakeFirst) {
    const ProviderHome home;
    auto environment = home.Environment();
    environment.erase("XDG_RUNTIME_DIR");
    environment["TMPDIR"] = home.Root().string();
    const std::filesystem::path folder = home.StateFolder() / "run";
    const std::filesystem::path shared =
        home.Root() / ("lindqua-runtime-" + std::to_string(geteuid()));
    // Where the test can be another account, that one makes the old name first.
    const bool twoAccounts = geteuid() == 0;
    if (twoAccounts) {
        ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
        ASSERT_EQ(chown(shared.c_str(), 4321, 4321), 0);
    }
    const std::vector<std::string> args = {"--data", home.DataFolder().string()};
    int out = -1;
    const pid_t pid = SpawnProvider(args, environment, home.Root() / "err", &out);
    ASSERT_GT(pid, 0);
    const std::string line = FirstLine(out);
    close(out);
    EXPECT_NE(line.find((folder / "http.sock").string()), std::string::npos)
        << line << ReadFile(home.Root() / "err");
    struct stat st {};
    ASSERT_EQ(lstat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, geteuid());
    EXPECT_EQ(FetchOverSocket(folder / "http.sock", false, kGif).status, 200);
    kill(pid, SIGTERM);
    EXPECT_EQ(WaitOrKill(pid, 120), 0);
    if (!twoAccounts) GTEST_SKIP() << "only root can make a folder as another account";
}

TEST(ProviderSocketsTest, LinkPlantedAtASocketPathIsNeverFollowed) {
    for (const char* name : {"http.sock", "https.sock"}) {
        SCOPED_TRACE(name);
        const ProviderHome home;
        ASSERT_EQ(mkdir(home.RuntimeFolder().c_str(), 0700), 0);
        // One link to a file, the other to a socket on which the test listens.
        const std::filesystem::path file = home.Root() / "precious";
        std::ofstream(file) << "keep";
        const std::filesystem::path trap = home.Root() / "trap.sock";
        const int listener = ListenAt(trap);
        ASSERT_GE(listener, 0);
        const bool toFile = std::string(name) == "http.sock";
        ASSERT_EQ(symlink((toFile ? file : trap).c_str(), (home.RuntimeFolder() / name).c_str()),
                  0);
        std::string errors;
        EXPECT_EQ(RunProviderToEnd(home, {}, &errors), 1);
        EXPECT_NE(errors.find("is not a socket"), std::string::npos) << errors;
        EXPECT_EQ(ReadFile(file), "keep");
        pollfd p{listener, POLLIN, 0};
        EXPECT_EQ(poll(&p, 1, 0), 0) << "nobody connected through the link";
        struct stat st {};
        ASSERT_EQ(lstat((home.RuntimeFolder() / name).c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link is left for its owner to look at";
        EXPECT_TRUE(IsSocket(trap));
        EXPECT_FALSE(IsSocket(home.HttpSocket())) << "the failed start left its own socket";
        close(listener);
    }
}

// The runtime folder removed and made again (logind does so at the last
// logout), or the sockets taken over at their paths (as systemd's socket
// units do): the provider that had them ends by itself, and neither its end
// nor a stop signal removes sockets that are no longer its own.
TEST(ProviderSocketsTest, ProviderThatLostItsFolderEndsAndLeavesTheNewSocketsAlone) {
    struct Case {
        const char* reason;
        bool folderMadeAgain;  // else the sockets are taken over in the same folder
        bool stopped;          // ended by SIGTERM at once, else waited for
    };
    const Case cases[] = {
        {"folder made again, a second provider, the first waited for", true, false},
        {"folder made again, a second provider, the first stopped at once", true, true},
        {"sockets taken over by listeners of someone else's", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const ProviderHome home;
        ProviderProcess first(home, {}, false);
        ASSERT_TRUE(first.Ok()) << first.Stderr();
        std::unique_ptr<ProviderProcess> second;
        std::vector<int> listeners;
        if (c.folderMadeAgain) {
            std::filesystem::remove_all(home.RuntimeFolder());
            second = std::make_unique<ProviderProcess>(home, std::vector<std::string>{}, false);
            ASSERT_TRUE(second->Ok()) << second->Stderr();
        } else {
            for (const auto& path : {home.HttpSocket(), home.HttpsSocket()}) {
                ASSERT_EQ(unlink(path.c_str()), 0);
                listeners.push_back(ListenAt(path));
                ASSERT_GE(listeners.back(), 0);
            }
        }
        if (c.stopped)
            EXPECT_EQ(first.Stop(), 0) << first.Stderr();
        else
            EXPECT_EQ(first.WaitForExit(60), 0) << "it did not end: " << first.Stderr();
        EXPECT_TRUE(IsSocket(home.HttpSocket()));
        EXPECT_TRUE(IsSocket(home.HttpsSocket()));
        if (second) {
            EXPECT_EQ(second->Get(kGif).status, 200) << second->Stderr();
            EXPECT_EQ(second->GetHttps("/").status, 404);
        }
        for (int fd : listeners) close(fd);
    }
}

TEST(ProviderSocketsTest, StaleSocketIsReplaced) {
    const ProviderHome home;
    ASSERT_EQ(mkdir(home.RuntimeFolder().c_str(), 0700), 0);
    // Sockets left behind by a provider that was killed: nobody listens.
    for (const auto& path : {home.HttpSocket(), home.HttpsSocket()}) {
        const int fd = ListenAt(path);
        ASSERT_GE(fd, 0);
        // Only the descriptor goes and the file stays. Connecting to it is now refused, yet
        // binding to the same name would fail until the file is removed.
        close(fd);
    }
    ProviderProcess provider(home, {}, false);
    ASSERT_TRUE(provider.Ok()) << provider.Stderr();
    EXPECT_EQ(provider.Get(kGif).status, 200);
    EXPECT_EQ(provider.GetHttps("/").status, 404);
}

// Starts the provider as systemd does: the listening sockets at 3, 4, ...,
// LISTEN_FDS, LISTEN_PID (its own pid, which the shell knows before exec)
// and LISTEN_FDNAMES.
pid_t SpawnActivated(const ProviderHome& home, const std::vector<int>& sockets,
                     const std::string& names, int* stdoutFd) {
    auto environment = home.Environment();
    environment["LISTEN_FDS"] = std::to_string(sockets.size());
    if (!names.empty()) environment["LISTEN_FDNAMES"] = names;
    return SpawnProvider({"-c", "LISTEN_PID=$$ exec \"$0\" \"$@\"", LINDQUA_OFFLINE_EXECUTABLE,
                          "--data", home.DataFolder().string()},
                         environment, home.Root() / "activated-err", stdoutFd, "/bin/sh", sockets);
}

TEST(ProviderSocketsTest, ServesTheSocketsSystemdPassesIn) {
    struct Case {
        const char* reason;
        bool httpFirst;
        const char* names;
    };
    const Case cases[] = {
        {"named, HTTP first", true, "http:https"},
        {"named, HTTPS first", false, "https:http"},
        {"unnamed, told apart by their file names", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const ProviderHome home;
        ASSERT_EQ(mkdir(home.RuntimeFolder().c_str(), 0700), 0);
        // Far above 3 and 4, so that moving them there is a real move.
        auto high = [](int fd) {
            const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 20);
            close(fd);
            return moved;
        };
        const int http = high(ListenAt(home.HttpSocket()));
        const int https = high(ListenAt(home.HttpsSocket()));
        ASSERT_GE(http, 0);
        ASSERT_GE(https, 0);
        int out = -1;
        const pid_t pid = SpawnActivated(
            home, c.httpFirst ? std::vector{http, https} : std::vector{https, http}, c.names, &out);
        ASSERT_GT(pid, 0);
        // systemd keeps its own copies; the test does too, as it would.
        const std::string line = FirstLine(out);
        close(out);
        EXPECT_NE(line.find("serving the sockets systemd passed in"), std::string::npos)
            << line << ReadFile(home.Root() / "activated-err");
        EXPECT_EQ(FetchOverSocket(home.HttpSocket(), false, kGif).status, 200);
        EXPECT_EQ(FetchOverSocket(home.HttpsSocket(), true, kGif, home.Certificate()).status, 404)
            << "TLS on the HTTPS socket, where pictures are not served";
        kill(pid, SIGTERM);
        EXPECT_EQ(WaitOrKill(pid, 120), 0) << ReadFile(home.Root() / "activated-err");
        EXPECT_TRUE(IsSocket(home.HttpSocket())) << "systemd's sockets stay";
        EXPECT_TRUE(IsSocket(home.HttpsSocket()));
        EXPECT_FALSE(std::filesystem::exists(home.RuntimeFolder() / "provider.lock"))
            << "no lock of its own beside systemd's sockets";
        close(http);
        close(https);
    }
}

// The pair made again while a provider serves the old one (the state folder
// removed, then another provider of the user started elsewhere): clients
// trust the new file, and the running provider shows it from then on.
TEST(ProviderSocketsTest, CertificateMadeAgainWhileServingIsTheOneShown) {
    const ProviderHome home;
    ProviderProcess provider(home, {}, false);
    ASSERT_TRUE(provider.Ok()) << provider.Stderr();
    ASSERT_EQ(provider.GetHttps("/").status, 404);
    const std::string old = ReadFile(home.Certificate());
    std::filesystem::remove_all(home.StateFolder());
    auto environment = home.Environment();
    const std::filesystem::path elsewhere = home.Root() / "other-session";
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
    environment["XDG_RUNTIME_DIR"] = elsewhere.string();
    int out = -1;
    const pid_t other = SpawnProvider({"--data", home.DataFolder().string()}, environment,
                                      home.Root() / "other-err", &out);
    ASSERT_GT(other, 0);
    EXPECT_NE(FirstLine(out).find("serving"), std::string::npos)
        << ReadFile(home.Root() / "other-err");
    close(out);
    kill(other, SIGTERM);
    EXPECT_EQ(WaitOrKill(other, 120), 0);
    ASSERT_NE(ReadFile(home.Certificate()), "");
    ASSERT_NE(ReadFile(home.Certificate()), old);
    EXPECT_EQ(provider.GetHttps("/").status, 404) << "the old pair is still shown";
    EXPECT_EQ(provider.GetHttps("/", "localhost").status, 404);
}

TEST(ProviderSocketsTest, WithoutACertificateItLeavesNoSocketBehind) {
    const ProviderHome home;
    // A state folder that cannot be made: its parent is a file.
    const auto blocked = home.Root() / "state-file";
    std::ofstream(blocked) << "x";
    std::string errors;
    EXPECT_EQ(RunProviderToEnd(home, {}, &errors, {"XDG_STATE_HOME=" + blocked.string()}), 1);
    EXPECT_NE(errors.find("certificate"), std::string::npos) << errors;
    EXPECT_FALSE(std::filesystem::exists(home.HttpSocket())) << "a stale http.sock was left";
    EXPECT_FALSE(std::filesystem::exists(home.HttpsSocket())) << "a stale https.sock was left";
}

TEST(ProviderSocketsTest, RefusesAPassedSocketThatDoesNotListen) {
    const ProviderHome home;
    ASSERT_EQ(mkdir(home.RuntimeFolder().c_str(), 0700), 0);
    // What a unit with Accept=yes hands over: one connection, not a listener.
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    const int https = ListenAt(home.HttpsSocket());
    ASSERT_GE(https, 0);
    int out = -1;
    const pid_t pid = SpawnActivated(home, {pair[0], https}, "http:https", &out);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(WaitOrKill(pid, 60), 1);
    close(out);
    const std::string errors = ReadFile(home.Root() / "activated-err");
    EXPECT_NE(errors.find("a passed socket (http) is not listening"), std::string::npos) << errors;
    char byte;
    EXPECT_EQ(recv(pair[1], &byte, 1, MSG_DONTWAIT), -1) << "nothing was sent on it";
    close(pair[0]);
    close(pair[1]);
    close(https);
}

// Starts `program` as user and group `uid` (through setpriv, the test being
// root), with `environment`; its stdout to *stdoutFd.
pid_t SpawnAs(uid_t uid, const std::string& program, const std::vector<std::string>& args,
              const std::map<std::string, std::string>& environment,
              const std::filesystem::path& stderrFile, int* stdoutFd) {
    std::vector<std::string> all = {"--reuid=" + std::to_string(uid),
                                    "--regid=" + std::to_string(uid), "--clear-groups", program};
    all.insert(all.end(), args.begin(), args.end());
    return SpawnProvider(all, environment, stderrFile, stdoutFd, "/usr/bin/setpriv");
}

// Two real users on one machine: each provider serves its own user's
// folder only, and each user's client reaches only its own provider.
TEST(ProviderSocketsTest, AnotherUsersProviderNeverAnswersForThisOne) {
    if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "needs root and setpriv to run a provider as a second user";
    constexpr uid_t kOther = 4321;
    const ProviderHome mine;
    ProviderProcess provider(mine, {}, false);
    ASSERT_TRUE(provider.Ok()) << provider.Stderr();

    // The other user's home: folders of their own, with copies of the
    // provider and its database that they can reach wherever the build is.
    const ProviderHome theirs;
    const std::filesystem::path data = theirs.Root() / "data";
    const std::filesystem::path program = theirs.Root() / "lindqua-offline";
    std::filesystem::create_directory(data);
    std::filesystem::copy_file(BuiltDataFolder() / "lindqua-offline.db",
                               data / "lindqua-offline.db");
    std::filesystem::copy_file(LINDQUA_OFFLINE_EXECUTABLE, program);
    for (const auto& path : {theirs.Root(), theirs.RuntimeDir(), data})
        ASSERT_EQ(chown(path.c_str(), kOther, kOther), 0);
    auto environment = theirs.Environment();
    environment["HOME"] = theirs.Root().string();
    const std::vector<std::string> args = {"--data", data.string()};

    // Pointed at this user's runtime folder, theirs is refused and touches nothing.
    auto intruding = environment;
    intruding["XDG_RUNTIME_DIR"] = mine.RuntimeDir().string();
    int out = -1;
    pid_t pid = SpawnAs(kOther, program, args, intruding, theirs.Root() / "err-intruding", &out);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(WaitOrKill(pid, 120), 1);
    close(out);
    EXPECT_NE(ReadFile(theirs.Root() / "err-intruding").find("refusing the runtime folder"),
              std::string::npos)
        << ReadFile(theirs.Root() / "err-intruding");
    EXPECT_EQ(provider.Get(kGif).status, 200) << "this user's provider still serves";

    // In their own folder theirs serves, on sockets of their own.
    pid = SpawnAs(kOther, program, args, environment, theirs.Root() / "err", &out);
    ASSERT_GT(pid, 0);
    const std::string line = FirstLine(out);
    close(out);
    ASSERT_NE(line.find("serving"), std::string::npos) << ReadFile(theirs.Root() / "err");
    struct stat st {};
    ASSERT_EQ(lstat(theirs.HttpsSocket().c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kOther);
    // Each user trusts their own certificate only: this user's client gets
    // an answer from this user's provider and none from the other's.
    const std::filesystem::path myCert = mine.Certificate();
    EXPECT_EQ(FetchOverSocket(mine.HttpsSocket(), true, "/", myCert).status, 404);
    EXPECT_EQ(FetchOverSocket(theirs.HttpsSocket(), true, "/", myCert).status, 0);
    EXPECT_EQ(FetchOverSocket(theirs.HttpsSocket(), true, "/", theirs.Certificate()).status, 404);
    kill(pid, SIGTERM);
    EXPECT_EQ(WaitOrKill(pid, 120), 0) << ReadFile(theirs.Root() / "err");
}

// Whether the peer has closed `fd` (end of stream or reset).
bool ClosedByPeer(int fd) {
    char byte;
    // Peeking leaves the byte in place, so the call can be repeated without changing what a later
    // read gets. A result of 0 is end of stream, and EAGAIN means open but silent. Unread bytes
    // count as open, even if the peer closed after sending them.
    const ssize_t n = recv(fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

TEST(ProviderSocketsTest, SlowClientsNeitherStarveOthersNorStayForEver) {
    const ProviderHome home;
    ProviderProcess provider(home, {}, false);
    ASSERT_TRUE(provider.Ok()) << provider.Stderr();
    constexpr int kSlow = 200;
    // The request is 79 bytes long. At one byte every four seconds it would take over five
    // minutes, far beyond the 60 seconds the test allows, so none can finish.
    const std::string request =
        std::string("GET ") + kGif + " HTTP/1.1\r\nHost: 127.0.0.1:8936\r\n\r\n";
    std::vector<int> slow;
    for (int i = 0; i < kSlow; ++i) {
        const int fd = ConnectTo(home.HttpSocket());
        ASSERT_GE(fd, 0) << "connection " << i;
        slow.push_back(fd);
    }
    const auto opened = std::chrono::steady_clock::now();
    // Each sends one byte of its request every four seconds.
    std::atomic<bool> done{false};
    // Between here and the join only EXPECT is used. A failed ASSERT would return at once and
    // destroy a thread still running, which ends the whole test program.
    std::thread trickle([&] {
        for (size_t at = 0; !done && at < request.size(); ++at) {
            // The provider drops these connections while the thread is still sending. Without
            // MSG_NOSIGNAL the next send would raise SIGPIPE and kill the test, and MSG_DONTWAIT
            // keeps one full connection from holding up the others.
            for (int fd : slow) send(fd, &request[at], 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            // The four seconds are slept in 40 slices of 100 ms, so the thread notices `done`
            // quickly and the join is short.
            for (int i = 0; i < 40 && !done; ++i) std::this_thread::sleep_for(100ms);
        }
    });
    const auto asked = std::chrono::steady_clock::now();
    const Fetched gif = provider.Get(kGif);
    const auto answered = std::chrono::steady_clock::now();
    EXPECT_EQ(gif.status, 200);
    int stillOpen = 0;
    for (int fd : slow) stillOpen += !ClosedByPeer(fd);
    EXPECT_EQ(stillOpen, kSlow) << "the request was answered while the slow ones were open";
    std::cout << "answered in "
              << std::chrono::duration_cast<std::chrono::milliseconds>(answered - asked).count()
              << " ms with " << kSlow << " slow connections open\n";

    // None of them sends its request whole within the limit: all are dropped.
    int closed = 0;
    const auto deadline = opened + 60s;
    std::vector<bool> seen(slow.size(), false);
    while (closed < kSlow && std::chrono::steady_clock::now() < deadline) {
        // `seen` makes each connection count once, since a closed one goes on reporting closed in
        // every pass.
        for (size_t i = 0; i < slow.size(); ++i)
            if (!seen[i] && ClosedByPeer(slow[i])) seen[i] = true, ++closed;
        std::this_thread::sleep_for(100ms);
    }
    const auto elapsed = std::chrono::steady_clock::now() - opened;
    done = true;
    trickle.join();
    EXPECT_EQ(closed, kSlow) << "slow requests were still open after a minute";
    // The connections were made just before `opened` was taken, so a limit of ten seconds can look
    // a little shorter from here. The bound of 9 leaves room for that.
    EXPECT_GE(elapsed, 9s) << "dropped before their ten seconds were up";
    for (int fd : slow) close(fd);
    EXPECT_EQ(provider.Get(kGif).status, 200) << "and it still serves";
}

// A stop signal while renders wait their turn (their connections set
// aside): the provider ends cleanly, and every connection is answered or
// closed rather than left hanging.
TEST(ProviderSocketsTest, StopWhileRendersWaitEndsCleanly) {
    const ProviderHome home;
    ProviderProcess provider(home, {}, false);
    ASSERT_TRUE(provider.Ok()) << provider.Stderr();
    std::vector<int> clients;
    for (int i = 0; i < 40; ++i) {
        char target[96];
        std::snprintf(target, sizeof target,
                      "GET /assets/bishun/animation/%04x-bishun.gif HTTP/1.1\r\nHost: "
                      "127.0.0.1:8936\r\n\r\n",
                      0x4e00 + 7 * i);
        const int fd = ConnectTo(home.HttpSocket());
        ASSERT_GE(fd, 0);
        ASSERT_GT(send(fd, target, std::strlen(target), MSG_NOSIGNAL), 0);
        clients.push_back(fd);
    }
    EXPECT_EQ(provider.Stop(), 0) << provider.Stderr();
    for (int fd : clients) {
        // Read to the end: an answer or none, but the end comes.
        char buffer[4096];
        pollfd p{fd, POLLIN, 0};
        ssize_t n = 1;
        while (n > 0 && poll(&p, 1, 60000) > 0) n = recv(fd, buffer, sizeof buffer, 0);
        EXPECT_LE(n, 0) << "a connection was left open";
        close(fd);
    }
}

// The Unix sockets that process `pid` holds.
int UnixSocketsHeld(pid_t pid) {
    int count = 0;
    std::error_code ec;
    const std::filesystem::path fds = "/proc/" + std::to_string(pid) + "/fd";
    // The link text does not tell the kind of socket, so this counts every socket descriptor, TCP
    // included. The test below starts its provider without TCP. Duplicates of one socket count
    // separately, which its arithmetic depends on.
    for (const auto& entry : std::filesystem::directory_iterator(fds, ec))
        count += std::filesystem::read_symlink(entry.path(), ec).string().rfind("socket:", 0) == 0;
    return count;
}

// Waits up to `limit` for process `pid` to hold at least `count` Unix sockets.
bool HoldsAtLeast(pid_t pid, int count, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (UnixSocketsHeld(pid) < count) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

TEST(ProviderSocketsTest, OpenConnectionsAreBounded) {
    const ProviderHome home;
    constexpr int kLimit = 16;
    ProviderProcess provider(home, {"--connection-limit", std::to_string(kLimit)}, false);
    ASSERT_TRUE(provider.Ok()) << provider.Stderr();
    const int idle = UnixSocketsHeld(provider.Pid());
    std::vector<int> clients;
    for (int i = 0; i < 4 * kLimit; ++i) {
        const int fd = ConnectTo(home.HttpSocket());
        if (fd >= 0) clients.push_back(fd);
    }
    // One client may fill three quarters of the table at the least (a
    // tenth, at least four, is kept for others); each connection taken holds
    // its socket and the watchdog's duplicate.
    EXPECT_TRUE(HoldsAtLeast(provider.Pid(), idle + 2 * (kLimit - kLimit / 4), 60s));
    const int held = UnixSocketsHeld(provider.Pid()) - idle;
    EXPECT_LE(held, 2 * kLimit) << "it took more connections than its limit";
    for (int fd : clients) close(fd);
    EXPECT_EQ(provider.Get(kGif).status, 200) << "and it serves once they are gone";
}

// Whether every thread of process `pid` is blocked in the kernel now, none
// running or ready to run; false when it has gone.
bool EveryThreadWaits(pid_t pid) {
    std::error_code ec;
    int threads = 0;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
        const std::string stat = ReadFile(task.path() / "stat");
        // The state follows the name, which may hold spaces, and its parenthesis.
        const size_t close = stat.rfind(')');
        if (close == std::string::npos || close + 2 >= stat.size()) return false;
        if (stat[close + 2] == 'R') return false;
        ++threads;
    }
    return threads > 0;
}

// Waits until process `pid` is seen with every thread blocked in 200
// readings in a row; false when it is not by `limit`. A thread that spins is
// running or ready to run in nearly every reading, one that waits in none.
bool WaitsWithoutSpinning(pid_t pid, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (int inARow = 0; inARow < 200;) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        inARow = EveryThreadWaits(pid) ? inARow + 1 : 0;
    }
    return true;
}

// Waits up to `limit` for process `pid` to hold at most `count` Unix sockets.
bool HoldsAtMost(pid_t pid, int count, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (UnixSocketsHeld(pid) > count) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// A handshake that stops halfway costs no CPU while it waits, and its
// connection goes as soon as its client does, not at the request time-out.
TEST(ProviderSocketsTest, UnfinishedTlsHandshakeSleepsAndEndsWithItsClient) {
    const ProviderHome home;
    ProviderProcess provider(home, {}, false);
    ASSERT_TRUE(provider.Ok()) << provider.Stderr();
    // A record of 200 bytes announced, a ClientHello begun, 43 bytes sent.
    std::string hello("\x16\x03\x01\x00\xc8\x01\x00\x00\xc4\x03\x03", 11);
    hello.append(32, 'r');
    struct Case {
        const char* reason;
        std::string sent;
    };
    const Case cases[] = {
        {"one byte", "\x16"},
        {"a record header", hello.substr(0, 5)},
        {"half a ClientHello", hello},
    };
    const int idle = UnixSocketsHeld(provider.Pid());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const int fd = ConnectTo(home.HttpsSocket());
        ASSERT_GE(fd, 0);
        ASSERT_EQ(send(fd, c.sent.data(), c.sent.size(), MSG_NOSIGNAL), ssize_t(c.sent.size()));
        ASSERT_TRUE(HoldsAtLeast(provider.Pid(), idle + 1, 60s)) << "the connection was not taken";
        EXPECT_TRUE(WaitsWithoutSpinning(provider.Pid(), 20s)) << "it spun while waiting";
        EXPECT_GT(UnixSocketsHeld(provider.Pid()), idle) << "the connection is held meanwhile";
        close(fd);
        EXPECT_TRUE(HoldsAtMost(provider.Pid(), idle, 3s)) << "the connection outlived its client";
    }
    EXPECT_EQ(provider.GetHttps("/").status, 404) << "and it still serves";
}

// A connection to `path` that does not wait for a full backlog; -1 when refused.
int ConnectWithoutWaiting(const std::filesystem::path& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const sockaddr_un address = UnixAddress(path);
    if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return fd;
    if (fd >= 0) close(fd);
    return -1;
}

// With a hard limit of 128 descriptors and 100 clients that send nothing,
// the provider takes what its descriptors allow and sleeps, rather than
// spinning on accept; the watchdog still drops them, and it still serves.
TEST(ProviderSocketsTest, AtTheOpenFileLimitItStopsAcceptingInsteadOfSpinning) {
    const ProviderHome home;
    const auto wrapper = home.Root() / "low-limit";
    std::ofstream(wrapper) << "#!/bin/sh\nulimit -n 128\nexec '" << LINDQUA_OFFLINE_EXECUTABLE
                           << "' \"$@\"\n";
    ASSERT_EQ(chmod(wrapper.c_str(), 0755), 0);
    ProviderProcess provider(home, {"--request-timeout", "1"}, false, wrapper.string());
    ASSERT_TRUE(provider.Ok()) << provider.Stderr();
    const int idle = UnixSocketsHeld(provider.Pid());
    std::vector<int> clients;
    for (int i = 0; i < 100; ++i)
        if (const int fd = ConnectWithoutWaiting(home.HttpSocket()); fd >= 0) clients.push_back(fd);
    ASSERT_TRUE(HoldsAtLeast(provider.Pid(), idle + 2, 60s)) << "no connection was taken";
    EXPECT_TRUE(WaitsWithoutSpinning(provider.Pid(), 20s)) << "it spun at the limit";
    EXPECT_LE(UnixSocketsHeld(provider.Pid()), 128);
    // The time limit ends every request that never comes, the first ones
    // taken and those taken after them.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    size_t closed = 0;
    std::vector<bool> seen(clients.size(), false);
    while (closed < clients.size() && std::chrono::steady_clock::now() < deadline) {
        for (size_t i = 0; i < clients.size(); ++i)
            if (!seen[i] && ClosedByPeer(clients[i])) seen[i] = true, ++closed;
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(closed, clients.size()) << "the watchdog could not drop them all";
    for (int fd : clients) close(fd);
    EXPECT_EQ(provider.Get(kGif).status, 200) << "and it still serves";
}

// Sends `request` whole on a new connection to `socket` and gives what came
// back: up to the end of the first status line, or with `whole` everything
// up to the provider's closing of the connection ("" when nothing came).
std::string AnswerTo(const std::filesystem::path& socket, const std::string& request,
                     bool whole = false) {
    const int fd = ConnectTo(socket);
    if (fd < 0) return "";
    size_t sent = 0;
    while (sent < request.size()) {
        const ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    std::string answer;
    char buffer[4096];
    pollfd p{fd, POLLIN, 0};
    while ((whole || answer.find("\r\n") == std::string::npos) && poll(&p, 1, 60000) > 0) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        answer.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return answer;
}

TEST(ProviderSocketsTest, OverlongTargetsAndBodiesAreRefused) {
    const ProviderHome home;
    ProviderProcess provider(home, {}, false);
    ASSERT_TRUE(provider.Ok()) << provider.Stderr();
    const std::string host = "Host: 127.0.0.1:8936\r\n";
    const std::string gif = "/assets/bishun/animation/4e2d-bishun.gif";
    auto get = [&](size_t length, char fill = 'x') {
        std::string target = gif + "?";
        target.append(length - target.size(), fill);
        return "GET " + target + " HTTP/1.1\r\n" + host + "\r\n";
    };
    auto post = [&](size_t length) {
        return "POST / HTTP/1.1\r\n" + host + "Content-Length: " + std::to_string(length) +
               "\r\n\r\n" + std::string(length, 'b');
    };
    // A request that would be answered on its own, sent after one refused.
    const std::string smuggled = "GET " + gif + " HTTP/1.1\r\n" + host + "\r\n";
    std::string arguments = "/s?wd=%E4%B8%AD";
    while (arguments.size() < 1000) arguments += "&a";
    struct Case {
        const char* reason;
        std::string request;
        const char* status;
        bool closes;  // the status is the only answer, and the connection ends with it
    };
    const Case cases[] = {
        {"a target of 8192 bytes is looked at", get(8192), "HTTP/1.1 404 Not Found", false},
        {"a target of 8192 bytes of arguments is looked at", get(8192, '&'),
         "HTTP/1.1 404 Not Found", false},
        {"450 arguments in 1000 bytes are looked at",
         "GET " + arguments + " HTTP/1.1\r\n" + host + "\r\n", "HTTP/1.1 404 Not Found", false},
        {"a target of 8193 bytes is too long", get(8193), "HTTP/1.1 414 URI Too Long", false},
        {"a target of 9000 bytes of arguments is too long", get(9000, '&'),
         "HTTP/1.1 414 URI Too Long", false},
        {"a target of 100000 bytes is too long", get(100000), "HTTP/1.1 414 URI Too Long", false},
        {"a target of 20000 bytes of arguments is too long", get(20000, '&'),
         "HTTP/1.1 414 URI Too Long", false},
        {"a target of 60000 bytes of arguments is too long", get(60000, '&'),
         "HTTP/1.1 414 URI Too Long", false},
        {"a target of 500000 bytes of arguments is too long", get(500000, '&'),
         "HTTP/1.1 414 URI Too Long", false},
        {"a target of 2000000 bytes of arguments is too long", get(2000000, '&'),
         "HTTP/1.1 414 URI Too Long", false},
        {"a body of 4096 bytes is taken", post(4096), "HTTP/1.1 404 Not Found", false},
        {"a body of 4097 bytes is too large", post(4097), "HTTP/1.1 413 Content Too Large", false},
        {"a chunked body of 4097 bytes is too large",
         "POST / HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n1001\r\n" +
             std::string(4097, 'b') + "\r\n0\r\n\r\n",
         "HTTP/1.1 413 Content Too Large", false},
        {"a NUL in the target",
         "GET " + gif + std::string(1, '\0') + "x HTTP/1.1\r\n" + host + "\r\n" + smuggled,
         "HTTP/1.1 400 Bad Request", true},
        {"a NUL in the query",
         "GET " + gif + "?" + std::string(1, '\0') + " HTTP/1.1\r\n" + host + "\r\n" + smuggled,
         "HTTP/1.1 400 Bad Request", true},
        {"two Content-Length headers",
         "POST / HTTP/1.1\r\n" + host + "Content-Length: 0\r\nContent-Length: " +
             std::to_string(smuggled.size()) + "\r\n\r\n" + smuggled,
         "HTTP/1.1 400 Bad Request", true},
        {"Content-Length beside Transfer-Encoding",
         "POST / HTTP/1.1\r\n" + host + "Content-Length: " + std::to_string(5 + smuggled.size()) +
             "\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n" + smuggled,
         "HTTP/1.1 400 Bad Request", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const std::string answer = AnswerTo(home.HttpSocket(), c.request, c.closes);
        EXPECT_EQ(answer.substr(0, answer.find("\r\n")), c.status);
        if (c.closes) {
            EXPECT_EQ(answer.find("HTTP/1.1 ", 1), std::string::npos)
                << "the rest was answered as a request of its own:\n"
                << answer;
        }
    }
    EXPECT_EQ(provider.Get(gif).status, 200) << "and it still serves";
}

// Whether a TLS handshake of exactly `version` on `socket` succeeds, offering
// every cipher the client has, old ones too.
bool HandshakeSucceeds(const std::filesystem::path& socket, int version) {
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_security_level(context, 0);
    SSL_CTX_set_cipher_list(context, "ALL:@SECLEVEL=0");
    SSL_CTX_set_min_proto_version(context, version);
    SSL_CTX_set_max_proto_version(context, version);
    SSL* ssl = SSL_new(context);
    const int fd = ConnectTo(socket);
    SSL_set_fd(ssl, fd);
    const bool done = fd >= 0 && SSL_connect(ssl) == 1 && SSL_version(ssl) == version;
    SSL_free(ssl);
    SSL_CTX_free(context);
    if (fd >= 0) close(fd);
    return done;
}

TEST(ProviderSocketsTest, TlsBelowVersion12IsRefused) {
    const ProviderHome home;
    ProviderProcess provider(home, {}, false);
    ASSERT_TRUE(provider.Ok()) << provider.Stderr();
    // A refused handshake ends with the provider's closing while OpenSSL writes.
    signal(SIGPIPE, SIG_IGN);
    const struct {
        int version;
        bool taken;
    } cases[] = {
        {TLS1_VERSION, false},
        {TLS1_1_VERSION, false},
        {TLS1_2_VERSION, true},
        {TLS1_3_VERSION, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HandshakeSucceeds(home.HttpsSocket(), c.version), c.taken)
            << "version 0x" << std::hex << c.version;
}

TEST(ProviderStartTest, HelpNamesEveryOption) {
    const ProviderHome home;
    int out = -1;
    const pid_t pid = SpawnProvider({"--help"}, home.Environment(), home.Root() / "err", &out);
    ASSERT_GT(pid, 0);
    std::string text;
    char buffer[4096];
    // The output is read to its end before the process is waited for. The other way round, a help
    // text larger than the pipe could hold would block the child and the wait with it.
    for (ssize_t n; (n = read(out, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(n));
    close(out);
    EXPECT_EQ(WaitOrKill(pid, 60), 0);
    // This list is kept by hand: an option added to the provider is checked only once it is named
    // here too.
    for (const char* option :
         {"--http-port", "--https-port", "--idle-exit", "--request-timeout", "--connection-limit",
          "--data", "--help", "XDG_RUNTIME_DIR", "XDG_STATE_HOME", "LISTEN_FDS"})
        EXPECT_NE(text.find(option), std::string::npos) << option << " is not in:\n" << text;
}

}  // namespace
