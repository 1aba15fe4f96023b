// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// A loopback proxy for tests that opens tunnels: SOCKS version 4, or HTTP
// CONNECT. It connects only to 127.0.0.1 and records each tunnel's request.
#pragma once

#include <memory>
#include <string>
#include <vector>

class TunnelProxy {
public:
    enum class Kind { Socks4, HttpConnect };
    explicit TunnelProxy(Kind kind);  // listens on 127.0.0.1, ephemeral port, own thread
    ~TunnelProxy();
    TunnelProxy(const TunnelProxy&) = delete;
    TunnelProxy& operator=(const TunnelProxy&) = delete;

    int Port() const;
    std::string HostPort() const;  // "127.0.0.1:PORT"
    // One entry per tunnel asked for: "SOCKS4 CONNECT 127.0.0.1:PORT" for
    // SOCKS (with the user id after a space when one was sent), or the
    // request line of an HTTP CONNECT, e.g. "CONNECT 127.0.0.1:PORT HTTP/1.1".
    std::vector<std::string> Requests() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};
