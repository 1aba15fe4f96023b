// Thread per tunnel, blocking sockets; stopping shuts every socket down.
#include "support/tunnel_proxy.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

struct TunnelProxy::State {
    Kind kind = Kind::Socks4;
    int listenFd = -1;
    int wake[2] = {-1, -1};
    int port = 0;
    mutable std::mutex lock;
    bool stopping = false;
    std::set<int> openFds;
    std::vector<std::string> requests;
    std::thread acceptor;
    std::vector<std::thread> workers;

    bool Register(int fd) {
        std::lock_guard<std::mutex> guard(lock);
        if (stopping) return false;
        openFds.insert(fd);
        return true;
    }
    void Close(int fd) {
        {
            std::lock_guard<std::mutex> guard(lock);
            openFds.erase(fd);
        }
        ::close(fd);
    }
    void Record(const std::string& request) {
        std::lock_guard<std::mutex> guard(lock);
        requests.push_back(request);
    }
    void Serve(int client);
    void AcceptLoop(std::shared_ptr<State> self);
};

namespace {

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
    char buffer[65536];
    for (;;) {
        pollfd watch[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
        if (::poll(watch, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        for (int i = 0; i < 2; ++i) {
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
            std::string user;
            char c;
            while (ReadExact(client, &c, 1) && c != '\0') user += c;
            const int port = head[2] << 8 | head[3];
            char ip[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, head + 4, ip, sizeof ip);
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
        if (Register(target)) {
            Relay(client, target);
            Close(target);
        } else {
            ::close(target);
        }
    }
    ::shutdown(client, SHUT_RDWR);
    Close(client);
}

void TunnelProxy::State::AcceptLoop(std::shared_ptr<State> self) {
    for (;;) {
        pollfd watch[2] = {{listenFd, POLLIN, 0}, {wake[0], POLLIN, 0}};
        if (::poll(watch, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (watch[1].revents) return;
        if (!(watch[0].revents & POLLIN)) continue;
        int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        if (!Register(fd)) {
            ::close(fd);
            return;
        }
        std::lock_guard<std::mutex> guard(lock);
        workers.emplace_back([self, fd] { self->Serve(fd); });
    }
}

TunnelProxy::TunnelProxy(Kind kind) : state_(std::make_shared<State>()) {
    std::signal(SIGPIPE, SIG_IGN);
    state_->kind = kind;
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 64) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::pipe2(state_->wake, O_CLOEXEC) != 0) {
        if (fd >= 0) ::close(fd);
        throw std::runtime_error("tunnel proxy: cannot listen on 127.0.0.1");
    }
    state_->listenFd = fd;
    state_->port = ntohs(address.sin_port);
    state_->acceptor = std::thread([self = state_] { self->AcceptLoop(self); });
}

TunnelProxy::~TunnelProxy() {
    {
        std::lock_guard<std::mutex> guard(state_->lock);
        state_->stopping = true;
        for (int fd : state_->openFds) ::shutdown(fd, SHUT_RDWR);
    }
    char stop = 1;
    [[maybe_unused]] auto written = ::write(state_->wake[1], &stop, 1);
    state_->acceptor.join();
    std::vector<std::thread> workers;
    {
        std::lock_guard<std::mutex> guard(state_->lock);
        workers.swap(state_->workers);
    }
    for (auto& worker : workers) worker.join();
    ::close(state_->listenFd);
    ::close(state_->wake[0]);
    ::close(state_->wake[1]);
}

int TunnelProxy::Port() const {
    return state_->port;
}

std::string TunnelProxy::HostPort() const {
    return "127.0.0.1:" + std::to_string(state_->port);
}

std::vector<std::string> TunnelProxy::Requests() const {
    std::lock_guard<std::mutex> guard(state_->lock);
    return state_->requests;
}
