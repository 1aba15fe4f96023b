// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The accepting half shared by the loopback test peers: a socket on an
// ephemeral port of 127.0.0.1, one thread per accepted connection, and a
// registry of open sockets so that stopping can wake every blocked thread.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

class LoopbackListener {
public:
    // Called on a thread of its own per accepted connection, with the socket
    // and the connection's number (1, 2, ...); the socket is shut down and
    // closed once it returns.
    using Serve = std::function<void(int fd, int number)>;

    // Listens and starts accepting, on an ephemeral port of 127.0.0.1, or on
    // a Unix socket made at `unixPath` when one is given (removed on Stop);
    // throws std::runtime_error when it cannot.
    explicit LoopbackListener(Serve serve, std::string unixPath = {});
    ~LoopbackListener();  // Stop()
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    int Port() const;
    int Accepted() const;  // connections accepted so far
    bool Stopping() const;
    // Adds a socket to shut down on stop; false (socket left alone) when stopping.
    bool Register(int fd);
    // Forgets a registered socket and closes it.
    void Close(int fd);
    // Waits up to ms (< 0: without limit) or until stopping; false when stopping.
    bool Pause(int ms);
    // Shuts every registered socket down, then joins the acceptor and every
    // connection thread; owners call it before tearing down what those use.
    void Stop();

private:
    void AcceptLoop();

    Serve serve_;
    int listenFd_ = -1;
    int wake_[2] = {-1, -1};
    int port_ = 0;
    std::string unixPath_;
    mutable std::mutex lock_;
    std::condition_variable stopped_;
    bool stopping_ = false;
    int accepted_ = 0;
    std::set<int> openFds_;
    std::thread acceptor_;
    std::vector<std::thread> workers_;
};
