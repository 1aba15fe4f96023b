// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "offline/server.h"

#include <httplib.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

struct Servers {
    Provider* provider = nullptr;
    httplib::Server http;
    std::unique_ptr<httplib::SSLServer> https;
    int httpPort = 0;
    int httpsPort = 0;
    std::thread httpThread;
    std::thread httpsThread;
    std::atomic<bool> httpDone{false};
    std::atomic<bool> httpsDone{false};
};

namespace {

constexpr const char* kHost = "127.0.0.1";

void DeleteServers(Servers* servers) {
    if (servers) StopServers(*servers);
    delete servers;
}

// Only SO_REUSEADDR: with SO_REUSEPORT a second provider could share a port
// that is already taken instead of failing. TCP_NODELAY (inherited by the
// accepted sockets) keeps a reply's header and body from waiting on each other.
void SocketOptions(socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
}

void Configure(httplib::Server& server, Provider& provider, Scheme scheme) {
    server.set_socket_options(SocketOptions);
    server.set_payload_max_length(4096);
    server.set_read_timeout(10, 0);
    server.set_write_timeout(10, 0);
    server.set_pre_routing_handler(
        [&provider, scheme](const httplib::Request& req, httplib::Response& res) {
            res.status = 404;
            if (req.method == "GET" || req.method == "HEAD") {
                Reply reply = AnswerRequest(provider, req.target, scheme);
                if (reply.status == 200 && reply.body) {
                    res.status = 200;
                    res.set_content(*reply.body, reply.contentType.c_str());
                }
            }
            return httplib::Server::HandlerResponse::Handled;
        });
}

bool Bind(httplib::Server& server, int port, int* bound, const char* name, std::string* error) {
    errno = 0;
    if (port == 0) {
        *bound = server.bind_to_any_port(kHost);
    } else {
        *bound = server.bind_to_port(kHost, port) ? port : -1;
    }
    if (*bound > 0) return true;
    const int code = errno;
    *error = std::string("cannot listen for ") + name + " on " + kHost + ":" +
             std::to_string(port) + ": " +
             (code == EADDRINUSE ? "the port is already in use"
              : code             ? std::strerror(code)
                                 : "bind failed");
    return false;
}

}  // namespace

std::unique_ptr<Servers, void (*)(Servers*)> BindServers(Provider& provider,
                                                         const ServerOptions& options,
                                                         std::string* error) {
    std::unique_ptr<Servers, void (*)(Servers*)> servers(new Servers, DeleteServers);
    servers->provider = &provider;
    servers->https =
        std::make_unique<httplib::SSLServer>(options.certificate.c_str(), options.key.c_str());
    if (!servers->https->is_valid()) {
        *error = "cannot load the certificate " + options.certificate.string() + " and key " +
                 options.key.string();
        return {nullptr, DeleteServers};
    }
    Configure(servers->http, provider, Scheme::Http);
    Configure(*servers->https, provider, Scheme::Https);
    if (!Bind(servers->http, options.httpPort, &servers->httpPort, "HTTP", error) ||
        !Bind(*servers->https, options.httpsPort, &servers->httpsPort, "HTTPS", error))
        return {nullptr, DeleteServers};
    return servers;
}

int HttpPort(const Servers& servers) {
    return servers.httpPort;
}

int HttpsPort(const Servers& servers) {
    return servers.httpsPort;
}

void StartServers(Servers& servers) {
    if (!servers.httpThread.joinable())
        servers.httpThread = std::thread([&servers] {
            servers.http.listen_after_bind();
            servers.httpDone = true;
        });
    if (!servers.httpsThread.joinable())
        servers.httpsThread = std::thread([&servers] {
            servers.https->listen_after_bind();
            servers.httpsDone = true;
        });
}

void StopServers(Servers& servers) {
    // stop() does nothing before the accept loop runs, so repeat it until
    // each loop has ended.
    auto stop = [](httplib::Server& server, std::thread& thread, std::atomic<bool>& done) {
        if (!thread.joinable()) {
            server.stop();
            return;
        }
        while (!done) {
            server.stop();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        thread.join();
    };
    stop(servers.http, servers.httpThread, servers.httpDone);
    if (servers.https) stop(*servers.https, servers.httpsThread, servers.httpsDone);
}
