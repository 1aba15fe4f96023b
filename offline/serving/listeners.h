// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The listening sockets the provider serves on: Unix sockets in its runtime
// folder, TCP on 127.0.0.1 when asked, or those systemd hands over.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Binds and listens on a Unix socket at `path`, readable and writable by the
// owner only. Nothing may be at `path` yet. Returns the socket, or -1 with
// *error set.
int ListenOnUnixSocket(const std::filesystem::path& path, std::string* error);

// Binds and listens on 127.0.0.1:`port` (0: any free port). Returns the
// socket, or -1 with *error set (a port in use says "already in use").
int ListenOnLoopbackPort(int port, const char* what, std::string* error);

// The port a TCP socket is bound to; 0 when it has none.
int BoundPort(int socket);

// The sockets systemd passed in (LISTEN_FDS, LISTEN_PID, LISTEN_FDNAMES):
// each is told apart by its name ("http" or "https"), else by the file name
// of the Unix socket it listens on ("http.sock" or "https.sock"). A socket
// that does not listen is closed and refused.
struct InheritedSockets {
    std::vector<int> http;
    std::vector<int> https;
    std::string error;     // set when a passed socket is neither, or does not listen
    bool refused = false;  // a passed socket did not listen
    bool Any() const { return !http.empty() || !https.empty(); }
};
InheritedSockets TakeInheritedSockets();
