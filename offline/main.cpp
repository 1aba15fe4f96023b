// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// lindqua-offline: answers the program's requests for stroke pictures, words
// and spoken clips from open data, on the user's private Unix sockets (and on
// 127.0.0.1 when asked).
#include "common/user_folders.h"
#include "offline/answers/answer_engine.h"
#include "offline/data/data_search.h"
#include "offline/serving/certificate.h"
#include "offline/serving/listeners.h"
#include "offline/serving/runtime_folder.h"
#include "offline/serving/server.h"
#include "offline/voice/synthesis.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

#include <malloc.h>
#include <pthread.h>

namespace {

constexpr const char* kUsage =
    "usage: lindqua-offline [OPTION...]\n"
    "Answers Lindqua's requests for stroke pictures, words and spoken clips from open data.\n"
    "It listens on two Unix sockets of the user's own, $XDG_RUNTIME_DIR/lindqua/http.sock\n"
    "(HTTP) and https.sock (HTTPS), or on those systemd passes in (LISTEN_FDS, names\n"
    "\"http\" and \"https\"). Without XDG_RUNTIME_DIR the folder is\n"
    "${TMPDIR:-/tmp}/lindqua-runtime-<uid>/. The folder must be the user's, mode 0700.\n"
    "A second provider for the same folder exits at once with status 0.\n"
    "\n"
    "  --http-port N        also serve HTTP on 127.0.0.1:N (0: any free port;\n"
    "                       default $LINDQUA_OFFLINE_HTTP_PORT, else no TCP)\n"
    "  --https-port N       also serve HTTPS on 127.0.0.1:N (0: any free port;\n"
    "                       default $LINDQUA_OFFLINE_HTTPS_PORT, else no TCP)\n"
    "  --idle-exit SECONDS  end after this long without a request (default 600; 0: never)\n"
    "  --request-timeout SECONDS\n"
    "                       drop a request that has not arrived whole after this long\n"
    "                       (default 10)\n"
    "  --connection-limit N open connections per socket; more wait until one ends\n"
    "                       (default 1000)\n"
    "  --data DIR           folder holding lindqua-offline.db (default: the first that\n"
    "                       holds it of $LINDQUA_OFFLINE_DATA,\n"
    "                       ${XDG_DATA_HOME:-$HOME/.local/share}/lindqua/offline, each of\n"
    "                       ${XDG_DATA_DIRS:-/usr/local/share:/usr/share} with\n"
    "                       /lindqua/offline, and the provider's own folder)\n"
    "  -h, --help           this text\n"
    "  --version            the provider's version\n"
    "\n"
    "The TLS certificate and key are kept in ${XDG_STATE_HOME:-$HOME/.local/state}/lindqua/.\n";

struct Options {
    int httpPort = -1;  // -1: no TCP
    int httpsPort = -1;
    int idleExitSeconds = 600;
    int requestTimeoutSeconds = 10;
    int connectionLimit = 1000;
    std::string data;  // --data
};

// A whole number (of seconds, say), at most nine digits.
std::optional<int> ParseCount(const char* text) {
    if (!text || !*text || std::strlen(text) > 9) return std::nullopt;
    int value = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return std::nullopt;
        value = value * 10 + (*p - '0');
    }
    return value;
}

// A port number, at most five digits and 65535.
std::optional<int> ParsePort(const char* text) {
    if (text && std::strlen(text) > 5) return std::nullopt;
    const auto value = ParseCount(text);
    if (!value || *value > 65535) return std::nullopt;
    return value;
}

const char* Env(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

// Returns the options, or nullopt after printing why they are wrong.
std::optional<Options> ReadOptions(int argc, char** argv) {
    Options o;
    for (const auto& [name, port] : {std::pair{"LINDQUA_OFFLINE_HTTP_PORT", &o.httpPort},
                                     std::pair{"LINDQUA_OFFLINE_HTTPS_PORT", &o.httpsPort}}) {
        if (const char* v = Env(name)) {
            const auto p = ParsePort(v);
            if (!p) {
                std::cerr << "lindqua-offline: " << name << " is not a port number: " << v << "\n";
                return std::nullopt;
            }
            *port = *p;
        }
    }
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            std::exit(0);
        }
        if (arg == "--version") {
            std::cout << "lindqua-offline " LINDQUA_VERSION "\n";
            std::exit(0);
        }
        if (i + 1 >= argc) {
            std::cerr << "lindqua-offline: unknown or incomplete option " << arg << "\n" << kUsage;
            return std::nullopt;
        }
        const char* value = argv[++i];
        if (arg == "--http-port" || arg == "--https-port") {
            const auto p = ParsePort(value);
            if (!p) {
                std::cerr << "lindqua-offline: not a port number: " << value << "\n";
                return std::nullopt;
            }
            (arg == "--http-port" ? o.httpPort : o.httpsPort) = *p;
        } else if (arg == "--connection-limit") {
            const auto limit = ParseCount(value);
            if (!limit || *limit == 0) {
                std::cerr << "lindqua-offline: not a number of connections: " << value << "\n";
                return std::nullopt;
            }
            o.connectionLimit = *limit;
        } else if (arg == "--idle-exit" || arg == "--request-timeout") {
            const auto seconds = ParseCount(value);
            if (!seconds || (arg == "--request-timeout" && *seconds == 0)) {
                std::cerr << "lindqua-offline: not a number of seconds for " << arg << ": " << value
                          << "\n";
                return std::nullopt;
            }
            (arg == "--idle-exit" ? o.idleExitSeconds : o.requestTimeoutSeconds) = *seconds;
        } else if (arg == "--data") {
            o.data = value;
        } else {
            std::cerr << "lindqua-offline: unknown option " << arg << "\n" << kUsage;
            return std::nullopt;
        }
    }
    if (o.httpPort > 0 && o.httpPort == o.httpsPort) {
        std::cerr << "lindqua-offline: the HTTP and HTTPS ports must differ\n";
        return std::nullopt;
    }
    return o;
}

// The sockets to serve, and what this provider must clean up at its end.
struct Listening {
    std::vector<int> http;
    std::vector<int> https;
    std::vector<std::filesystem::path> ownSockets;
    std::vector<std::string> names;  // for the serving line
    ProviderLock lock;
};

enum class Setup { Serve, AnotherServes, Failed };

// How long the servers still answer the connections already made once the
// sockets are gone.
constexpr auto kDrainTime = std::chrono::milliseconds(200);

// How long a provider that finds the lock taken waits for its holder to
// answer, or to go (one ending as this one starts).
constexpr auto kLockPatience = std::chrono::seconds(5);

// Takes the runtime folder's lock, then binds its two sockets, replacing
// stale ones. AnotherServes when another provider holds the folder.
Setup ListenInRuntimeFolder(Listening* listening) {
    const std::filesystem::path folder = ProviderRuntimeFolder();
    if (const std::string error = PreparePrivateFolder(folder); !error.empty()) {
        std::cerr << "lindqua-offline: refusing the runtime folder: " << error << "\n";
        return Setup::Failed;
    }
    const auto deadline = std::chrono::steady_clock::now() + kLockPatience;
    for (;;) {
        std::string error;
        const auto outcome = ProviderLock::Take(folder, &listening->lock, &error);
        if (outcome == ProviderLock::Outcome::Held) break;
        if (outcome == ProviderLock::Outcome::Failed) {
            std::cerr << "lindqua-offline: " << error << "\n";
            return Setup::Failed;
        }
        if (ExamineSocketPath(folder / "http.sock") == SocketPathState::Answering ||
            std::chrono::steady_clock::now() > deadline)
            return Setup::AnotherServes;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    for (const char* name : {"http.sock", "https.sock"}) {
        const std::filesystem::path path = folder / name;
        switch (ExamineSocketPath(path)) {
            case SocketPathState::Absent:
                break;
            case SocketPathState::Stale:
                unlink(path.c_str());
                break;
            case SocketPathState::Answering:
                return Setup::AnotherServes;  // a server that took no lock: systemd's
            case SocketPathState::NotSocket:
                std::cerr << "lindqua-offline: " << path.string()
                          << " is not a socket (a link or a file?); it is left alone: remove "
                             "it to let the provider start\n";
                return Setup::Failed;
            case SocketPathState::Failed:
                std::cerr << "lindqua-offline: cannot examine " << path.string() << "\n";
                return Setup::Failed;
        }
        std::string error;
        const int fd = ListenOnUnixSocket(path, &error);
        if (fd < 0) {
            std::cerr << "lindqua-offline: " << error << "\n";
            return Setup::Failed;
        }
        listening->ownSockets.push_back(path);
        listening->names.push_back(path.string());
        (std::string(name) == "http.sock" ? listening->http : listening->https).push_back(fd);
    }
    return Setup::Serve;
}

Setup Listen(const Options& options, Listening* listening) {
    InheritedSockets inherited = TakeInheritedSockets();
    if (!inherited.error.empty()) std::cerr << "lindqua-offline: " << inherited.error << "\n";
    if (inherited.refused) return Setup::Failed;
    if (inherited.Any()) {
        listening->http = inherited.http;
        listening->https = inherited.https;
        listening->names.push_back("the sockets systemd passed in");
    } else if (const Setup setup = ListenInRuntimeFolder(listening); setup != Setup::Serve) {
        return setup;
    }
    for (const auto& [port, https] :
         {std::pair{options.httpPort, false}, std::pair{options.httpsPort, true}}) {
        if (port < 0) continue;
        std::string error;
        const int fd = ListenOnLoopbackPort(port, https ? "HTTPS" : "HTTP", &error);
        if (fd < 0) {
            std::cerr << "lindqua-offline: " << error << "\n";
            return Setup::Failed;
        }
        (https ? listening->https : listening->http).push_back(fd);
        listening->names.push_back(std::string(https ? "https" : "http") +
                                   "://127.0.0.1:" + std::to_string(BoundPort(fd)));
    }
    return Setup::Serve;
}

// Each slow connection holds a socket; room for the servers' connection limits.
void RaiseOpenFileLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    const rlim_t wanted = std::min<rlim_t>(limit.rlim_max, 16384);
    if (limit.rlim_cur < wanted) {
        limit.rlim_cur = wanted;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// Waits for a stop signal, or until `idle` has passed since the last request
// (0: no limit).
void WaitForTheEnd(const sigset_t& stopSignals, const Servers& servers, std::chrono::seconds idle) {
    using namespace std::chrono;
    for (;;) {
        if (idle.count() == 0) {
            int signal = 0;
            sigwait(&stopSignals, &signal);
            return;
        }
        const auto left = idle - (steady_clock::now() - LastRequestTime(servers));
        if (left <= steady_clock::duration::zero()) return;
        const auto wait = std::min<steady_clock::duration>(left, hours(1));
        const auto secs = duration_cast<seconds>(wait);
        timespec timeout{static_cast<time_t>(secs.count()),
                         static_cast<long>(duration_cast<nanoseconds>(wait - secs).count())};
        if (sigtimedwait(&stopSignals, nullptr, &timeout) > 0) return;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const auto options = ReadOptions(argc, argv);
    if (!options) return 2;
    // Pictures are rendered on many server threads: few arenas, and large
    // blocks given back at once, keep the peak of memory low.
    mallopt(M_ARENA_MAX, 1);
    mallopt(M_MMAP_THRESHOLD, 64 * 1024);

    // Signals are taken by this thread alone, with sigwait below.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    // The data first: without it nothing is bound, and the program that
    // started this provider reads why on its stderr.
    const DataSearchInputs searched = ProcessDataSearchInputs(options->data);
    if (const std::string error = NamedFolderWithoutData(searched); !error.empty()) {
        std::cerr << "lindqua-offline: " << error << "\n";
        return 1;
    }
    const std::vector<std::filesystem::path> folders = DataFolderCandidates(searched);
    const auto dataFolder = FindDataFolder(folders);
    if (!dataFolder) {
        std::cerr << "lindqua-offline: " << NoDataMessage(folders, searched.sourceTree) << "\n";
        return 1;
    }
    AnswerEngine engine;
    if (const std::string error = OpenAnswerData(engine, *dataFolder); !error.empty()) {
        std::cerr << "lindqua-offline: " << error << "\n";
        return 1;
    }

    RaiseOpenFileLimit();

    Listening listening;
    switch (Listen(*options, &listening)) {
        case Setup::Serve:
            break;
        case Setup::AnotherServes:
            return 0;
        case Setup::Failed:
            return 1;
    }
    // A provider that fails from here on leaves no socket of its own behind.
    auto unlinkOwnSockets = [&listening] {
        for (const auto& path : listening.ownSockets) unlink(path.c_str());
    };
    const std::filesystem::path state = ProviderStateFolder();
    if (state.empty()) {
        std::cerr << "lindqua-offline: neither XDG_STATE_HOME nor HOME is set: no place for "
                     "the certificate\n";
        unlinkOwnSockets();
        return 1;
    }
    std::string error = PreparePrivateFolder(state, true);
    if (error.empty()) error = EnsureCertificate(state);
    if (!error.empty()) {
        std::cerr << "lindqua-offline: certificate: " << error << "\n";
        unlinkOwnSockets();
        return 1;
    }

    ServerOptions serverOptions;
    serverOptions.httpSockets = listening.http;
    serverOptions.httpsSockets = listening.https;
    serverOptions.certificate = state / kCertificateFileName;
    serverOptions.key = state / "key.pem";
    serverOptions.requestTimeLimit = std::chrono::seconds(options->requestTimeoutSeconds);
    serverOptions.connectionLimit = static_cast<unsigned>(options->connectionLimit);
    auto servers = StartServers(engine, serverOptions, &error);
    if (!servers) {
        std::cerr << "lindqua-offline: " << error << "\n";
        unlinkOwnSockets();
        return 1;
    }
    std::cout << "lindqua-offline: serving";
    for (size_t i = 0; i < listening.names.size(); ++i)
        std::cout << (i ? ", " : " ") << listening.names[i];
    std::cout << std::endl;

    WaitForTheEnd(stopSignals, *servers, std::chrono::seconds(options->idleExitSeconds));
    // The sockets go first, while the lock is still held (so no newer
    // provider's sockets go): a client finds nothing there and starts a new
    // provider, and one that connected just before is still answered.
    unlinkOwnSockets();
    if (!listening.ownSockets.empty()) std::this_thread::sleep_for(kDrainTime);
    servers.reset();
    ShutDownSpeech();
    return 0;
}
