// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "http/unix_routes.h"

#include <mutex>
#include <utility>

#include "http/web_request.h"

namespace {

struct Table {
    std::mutex lock;
    std::vector<UnixSocketRoute> routes;
    std::function<bool(const std::string&)> recover;
};

Table& Routes() {
    static Table table;
    return table;
}

}  // namespace

void SetUnixSocketRoutes(std::vector<UnixSocketRoute> routes,
                         std::function<bool(const std::string& socketPath)> whenUnanswered) {
    Table& table = Routes();
    std::lock_guard<std::mutex> guard(table.lock);
    table.routes = std::move(routes);
    table.recover = std::move(whenUnanswered);
}

std::optional<std::string> UnixSocketFor(const std::string& hostPort) {
    Table& table = Routes();
    std::lock_guard<std::mutex> guard(table.lock);
    for (const UnixSocketRoute& route : table.routes)
        if (route.hostPort == hostPort) return route.socketPath;
    return std::nullopt;
}

bool RecoverUnixSocket(const std::string& socketPath) {
    std::function<bool(const std::string&)> recover;
    {
        Table& table = Routes();
        std::lock_guard<std::mutex> guard(table.lock);
        recover = table.recover;
    }
    // Called without the lock: it may take a while, and other threads may route meanwhile.
    return recover && recover(socketPath);
}
