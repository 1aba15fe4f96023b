// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "support/loopback_listener.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <stdexcept>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// Connections are accepted on one thread and each is handed to a worker thread that runs the
// caller's serve function. Sockets pass through Register before their worker starts and through
// Close when it ends, so the set under lock_ holds those Stop must shut down. Stop sets the flag,
// wakes sleepers in Pause and the poll in AcceptLoop, joins the acceptor and then the workers, and
// only then closes the listening socket and the pipe. The acceptor starts last in the constructor,
// once the descriptors it reads are in place.
LoopbackListener::LoopbackListener(Serve serve, std::string unixPath)
    : serve_(std::move(serve)), unixPath_(std::move(unixPath)) {
    // A client that hangs up while an answer is written must not kill the test.
    std::signal(SIGPIPE, SIG_IGN);
    const bool unix = !unixPath_.empty();
    int fd = ::socket(unix ? AF_UNIX : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    if (fd >= 0 && !unix) ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sockaddr_un local{};
    local.sun_family = AF_UNIX;
    std::strncpy(local.sun_path, unixPath_.c_str(), sizeof local.sun_path - 1);
    socklen_t length = sizeof address;
    // A Unix path must leave room for its terminating zero; a longer one is refused here, because
    // the copy above would have cut it to a different path.
    const bool bound =
        fd >= 0 && (unix ? unixPath_.size() < sizeof local.sun_path &&
                               ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0
                         : ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
    // The TCP address was bound with port 0, so the kernel picked the port and getsockname reads
    // it back for Port().
    if (!bound || ::listen(fd, 64) != 0 ||
        (!unix && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) ||
        ::pipe2(wake_, O_CLOEXEC) != 0) {
        if (fd >= 0) ::close(fd);
        throw std::runtime_error(unix ? "cannot listen on " + unixPath_
                                      : std::string("cannot listen on 127.0.0.1"));
    }
    listenFd_ = fd;
    port_ = unix ? 0 : ntohs(address.sin_port);
    acceptor_ = std::thread([this] { AcceptLoop(); });
}

LoopbackListener::~LoopbackListener() {
    Stop();
}

void LoopbackListener::Stop() {
    // The thread is no longer joinable after the first stop, so the destructor may follow an
    // explicit Stop() without closing the descriptors twice.
    if (!acceptor_.joinable()) return;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Setting the flag and shutting the sockets down under one lock leaves no gap: a socket is
        // either already in the set and woken here, or Register refuses it.
        stopping_ = true;
        for (int fd : openFds_) ::shutdown(fd, SHUT_RDWR);
    }
    stopped_.notify_all();
    char stop = 1;
    // The acceptor sleeps in poll without a timeout; this byte makes the pipe readable and ends
    // that wait.
    [[maybe_unused]] auto written = ::write(wake_[1], &stop, 1);
    acceptor_.join();
    // The acceptor has ended, so nothing adds to workers_ any more.
    for (auto& worker : workers_) worker.join();
    workers_.clear();
    ::close(listenFd_);
    if (!unixPath_.empty()) ::unlink(unixPath_.c_str());
    ::close(wake_[0]);
    ::close(wake_[1]);
}

int LoopbackListener::Port() const {
    return port_;
}

int LoopbackListener::Accepted() const {
    std::lock_guard<std::mutex> guard(lock_);
    return accepted_;
}

bool LoopbackListener::Stopping() const {
    std::lock_guard<std::mutex> guard(lock_);
    return stopping_;
}

bool LoopbackListener::Register(int fd) {
    std::lock_guard<std::mutex> guard(lock_);
    if (stopping_) return false;
    openFds_.insert(fd);
    return true;
}

void LoopbackListener::Close(int fd) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        // The number leaves the set before the descriptor is closed. In the other order the kernel
        // could reuse it for a new connection, whose entry would then be erased.
        openFds_.erase(fd);
    }
    ::close(fd);
}

bool LoopbackListener::Pause(int ms) {
    std::unique_lock<std::mutex> guard(lock_);
    if (ms < 0) {
        stopped_.wait(guard, [this] { return stopping_; });
        return false;
    }
    return !stopped_.wait_for(guard, std::chrono::milliseconds(ms), [this] { return stopping_; });
}

void LoopbackListener::AcceptLoop() {
    for (;;) {
        pollfd watch[2] = {{listenFd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(watch, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (watch[1].revents) return;
        if (!(watch[0].revents & POLLIN)) continue;
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (!Register(fd)) {
            ::close(fd);
            return;
        }
        int number;
        {
            std::lock_guard<std::mutex> guard(lock_);
            number = ++accepted_;
        }
        // Only the acceptor adds to workers_, and Stop touches it after joining the acceptor, so
        // the vector needs no lock. Finished threads stay in it until then.
        workers_.emplace_back([this, fd, number] {
            serve_(fd, number);
            ::shutdown(fd, SHUT_RDWR);
            Close(fd);
        });
    }
}
