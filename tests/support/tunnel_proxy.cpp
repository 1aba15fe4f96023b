// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Thread per tunnel, blocking sockets; stopping shuts every socket down.
#include "support/tunnel_proxy.h"

#include "support/loopback_listener.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// Accepts loopback connections, reads one tunnel request from each, records it, answers it and
// then copies bytes until one side ends. The listener calls Serve for a new connection. Serve
// parses the request according to kind, connects to the target and hands both sockets to Relay.
// Connection threads share this state through a raw pointer, so the listener has to be stopped
// before the state is freed, which the destructor of TunnelProxy does.
struct TunnelProxy::State {
    Kind kind = Kind::Socks4;
    // Guards requests, which connection threads append to while a test may be reading it.
    mutable std::mutex lock;
    std::vector<std::string> requests;
    // Last, and stopped first: its connection threads use everything above.
    std::unique_ptr<LoopbackListener> listener;

    void Record(const std::string& request) {
        std::lock_guard<std::mutex> guard(lock);
        requests.push_back(request);
    }
    void Serve(int client);
};

namespace {

// False on end of stream or error, even when some of the n bytes have already been stored.
bool ReadExact(int fd, void* data, size_t n) {
    auto* p = static_cast<char*>(data);
    while (n > 0) {
        long got = ::recv(fd, p, n, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        p += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

bool WriteAll(int fd, const void* data, size_t n) {
    auto* p = static_cast<const char*>(data);
    while (n > 0) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return; without it SIGPIPE
        // could end the whole test process.
        long sent = ::send(fd, p, n, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        p += sent;
        n -= static_cast<size_t>(sent);
    }
    return true;
}

// Connects to 127.0.0.1:port; -1 on failure.
int ConnectLoopback(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Copies both ways until either side closes.
void Relay(int a, int b) {
    // One buffer serves both directions, because a chunk is written out in full before the next is
    // read.
    char buffer[65536];
    for (;;) {
        pollfd watch[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
        // Waits without a timeout, so a quiet tunnel ends when one of its sockets is closed or
        // shut down.
        if (::poll(watch, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        for (int i = 0; i < 2; ++i) {
            // poll reports POLLHUP and POLLERR without being asked; the recv that follows then
            // drains what is left or ends the relay.
            if (!(watch[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            int from = i == 0 ? a : b, to = i == 0 ? b : a;
            long got = ::recv(from, buffer, sizeof buffer, 0);
            if (got <= 0 || !WriteAll(to, buffer, static_cast<size_t>(got))) return;
        }
    }
}

}  // namespace

void TunnelProxy::State::Serve(int client) {
    int target = -1;
    if (kind == Kind::Socks4) {
        unsigned char head[8];
        if (ReadExact(client, head, sizeof head)) {
            // The user id runs up to a zero byte. Reading single bytes keeps whatever follows the
            // zero in the socket for Relay.
            std::string user;
            char c;
            while (ReadExact(client, &c, 1) && c != '\0') user += c;
            // The port is in network byte order: bytes 1F 90 give 0x1F00 + 0x90 = 8080.
            const int port = head[2] << 8 | head[3];
            char ip[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, head + 4, ip, sizeof ip);
            // Recorded before connecting and replying, so refused requests are listed too, and a
            // client that has its reply can already find its entry.
            Record(std::string("SOCKS4 ") + (head[0] == 4 && head[1] == 1 ? "CONNECT " : "OTHER ") +
                   ip + ":" + std::to_string(port) + (user.empty() ? "" : " " + user));
            if (head[0] == 4 && head[1] == 1 && std::strcmp(ip, "127.0.0.1") == 0)
                target = ConnectLoopback(port);
            unsigned char reply[8] = {
                0, static_cast<unsigned char>(target >= 0 ? 0x5A : 0x5B), 0, 0, 0, 0, 0, 0};
            if (!WriteAll(client, reply, sizeof reply) && target >= 0) {
                ::close(target);
                target = -1;
            }
        }
    } else {
        std::string head;
        char c;
        // Stops at the blank line, at 65536 bytes or when the client ends; single-byte reads leave
        // tunnel data unread.
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536 &&
               ReadExact(client, &c, 1))
            head += c;
        const std::string line = head.substr(0, head.find("\r\n"));
        if (!line.empty()) Record(line);
        const std::string prefix = "CONNECT 127.0.0.1:";
        if (line.rfind(prefix, 0) == 0)
            target = ConnectLoopback(std::atoi(line.c_str() + prefix.size()));
        const std::string reply = target >= 0
                                      ? "HTTP/1.1 200 Connection established\r\n\r\n"
                                      : "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n";
        if (!WriteAll(client, reply.data(), reply.size()) && target >= 0) {
            ::close(target);
            target = -1;
        }
    }
    if (target >= 0) {
        // Once registered, the target is closed through the listener; if registration is refused,
        // it is still owned here and closed directly.
        if (listener->Register(target)) {
            Relay(client, target);
            listener->Close(target);
        } else {
            ::close(target);
        }
    }
}

TunnelProxy::TunnelProxy(Kind kind) : state_(std::make_shared<State>()) {
    // Set before the listener exists, so connection threads can read kind without the lock.
    state_->kind = kind;
    try {
        state_->listener = std::make_unique<LoopbackListener>(
            [state = state_.get()](int fd, int) { state->Serve(fd); });
    } catch (const std::runtime_error&) {
        throw std::runtime_error("tunnel proxy: cannot listen on 127.0.0.1");
    }
}

TunnelProxy::~TunnelProxy() {
    state_->listener->Stop();
}

int TunnelProxy::Port() const {
    return state_->listener->Port();
}

std::string TunnelProxy::HostPort() const {
    return "127.0.0.1:" + std::to_string(Port());
}

std::vector<std::string> TunnelProxy::Requests() const {
    // The copy is made under the lock, so later requests do not change what the caller holds.
    std::lock_guard<std::mutex> guard(state_->lock);
    return state_->requests;
}
