// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// lindqua-offline: answers the program's requests for stroke pictures, words
// and spoken clips from open data, on 127.0.0.1 only.
#include "offline/certificate.h"
#include "offline/data_search.h"
#include "offline/provider.h"
#include "offline/server.h"
#include "offline/speech.h"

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
    "usage: lindqua-offline [--http-port N] [--https-port N] [--data DIR]\n"
    "  --http-port N      HTTP port on 127.0.0.1 (default 8936, or $LINDQUA_OFFLINE_HTTP_PORT; 0: "
    "any)\n"
    "  --https-port N     HTTPS port on 127.0.0.1 (default 8937, or $LINDQUA_OFFLINE_HTTPS_PORT; "
    "0: any)\n"
    "  --data DIR         folder holding lindqua-offline.db (default: the first that holds it\n"
    "                     of $LINDQUA_OFFLINE_DATA, ${XDG_DATA_HOME:-$HOME/.local/share}/lindqua/\n"
    "                     offline, each of ${XDG_DATA_DIRS:-/usr/local/share:/usr/share} with\n"
    "                     /lindqua/offline, and the provider's own folder)\n";

struct Options {
    int httpPort = 8936;
    int httpsPort = 8937;
    std::string data;  // --data
};

std::optional<int> ParsePort(const char* text) {
    if (!text || !*text || std::strlen(text) > 5) return std::nullopt;
    int value = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return std::nullopt;
        value = value * 10 + (*p - '0');
    }
    if (value > 65535) return std::nullopt;
    return value;
}

const char* Env(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

// The user's own data folder, where the certificate and key are kept.
std::filesystem::path CertificateFolder() {
    if (const char* xdg = Env("XDG_DATA_HOME"); xdg && xdg[0] == '/')
        return std::filesystem::path(xdg) / "lindqua" / "offline";
    if (const char* home = Env("HOME"))
        return std::filesystem::path(home) / ".local" / "share" / "lindqua" / "offline";
    return {};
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
        } else if (arg == "--data") {
            o.data = value;
        } else {
            std::cerr << "lindqua-offline: unknown option " << arg << "\n" << kUsage;
            return std::nullopt;
        }
    }
    if (o.httpPort != 0 && o.httpPort == o.httpsPort) {
        std::cerr << "lindqua-offline: the HTTP and HTTPS ports must differ\n";
        return std::nullopt;
    }
    return o;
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

    const std::vector<std::filesystem::path> folders =
        DataFolderCandidates(ProcessDataSearchInputs(options->data));
    const auto dataFolder = FindDataFolder(folders);
    if (!dataFolder) {
        std::cerr << "lindqua-offline: " << NoDataMessage(folders) << "\n";
        return 1;
    }
    Provider provider;
    if (const std::string error = OpenProviderData(provider, *dataFolder); !error.empty()) {
        std::cerr << "lindqua-offline: " << error << "\n";
        return 1;
    }

    const std::filesystem::path certificates = CertificateFolder();
    if (certificates.empty()) {
        std::cerr << "lindqua-offline: no folder for the certificate (HOME is not set)\n";
        return 1;
    }
    if (const std::string error = EnsureCertificate(certificates); !error.empty()) {
        std::cerr << "lindqua-offline: certificate: " << error << "\n";
        return 1;
    }
    ServerOptions serverOptions;
    serverOptions.httpPort = options->httpPort;
    serverOptions.httpsPort = options->httpsPort;
    serverOptions.certificate = certificates / "cert.pem";
    serverOptions.key = certificates / "key.pem";
    std::string error;
    auto servers = BindServers(provider, serverOptions, &error);
    if (!servers) {
        std::cerr << "lindqua-offline: " << error << "\n";
        return 1;
    }

    StartServers(*servers);
    std::cout << "lindqua-offline: serving http://127.0.0.1:" << HttpPort(*servers)
              << " and https://127.0.0.1:" << HttpsPort(*servers) << std::endl;

    int signal = 0;
    sigwait(&stopSignals, &signal);
    servers.reset();
    ShutDownSpeech();
    return 0;
}
