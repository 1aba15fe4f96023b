// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The provider's HTTP and HTTPS servers on 127.0.0.1.
#pragma once

#include "offline/provider.h"

#include <filesystem>
#include <memory>
#include <string>

struct Servers;

struct ServerOptions {
    int httpPort = 8936;   // 0: any free port
    int httpsPort = 8937;  // 0: any free port
    std::filesystem::path certificate;
    std::filesystem::path key;
};

// Binds both servers to 127.0.0.1 without serving yet. Returns nullptr and
// sets *error (e.g. a port already taken) when either cannot be bound or the
// certificate cannot be loaded.
std::unique_ptr<Servers, void (*)(Servers*)> BindServers(Provider& provider,
                                                         const ServerOptions& options,
                                                         std::string* error);

// The ports actually bound.
int HttpPort(const Servers& servers);
int HttpsPort(const Servers& servers);

// Serves requests on background threads until StopServers.
void StartServers(Servers& servers);

// Stops serving and waits for the threads.
void StopServers(Servers& servers);
