// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// libmicrohttpd stays in this file. Each listening socket gets a daemon with
// a pool of event-loop threads, so a connection that sends slowly costs a
// table entry, not a thread; a watchdog drops requests that take too long to
// arrive, which libmicrohttpd's own time-out (for silence) does not.
#include "offline/serving/server.h"

#include "common/limits.h"
#include "offline/serving/tls_pair.h"

#include <microhttpd.h>

#include <fcntl.h>
#include <malloc.h>
#include <strings.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <unordered_set>

namespace {

using Clock = std::chrono::steady_clock;

// Memory per connection: the request line and headers of a request, and the
// records the library keeps of its headers. A request line that does not fit
// gets the library's own 414. The library zeroes the whole pool after each
// request on a kept-alive connection.
constexpr size_t kConnectionMemory = 64 * 1024;
// Connections open past which an answer ends its connection: a kept-alive
// connection holds all of kConnectionMemory.
constexpr size_t kKeptAliveConnections = 32;
// Nothing below TLS 1.2.
constexpr const char* kTlsPriorities = "NORMAL:-VERS-ALL:+VERS-TLS1.3:+VERS-TLS1.2";
// Silence on a connection this long closes it (libmicrohttpd's own check).
constexpr unsigned kIdleSeconds = 10;
// Connections open at once past which the memory they took is given back to
// the system once they have all ended (a look-up opens three or four).
constexpr size_t kBurstOfConnections = 32;

struct Connection {
    int watch = -1;  // a duplicate of the connection's socket, for the watchdog
    const void* daemon = nullptr;  // the socket's daemon and the client's process, for
    pid_t peer = 0;                // its share of the table (0: not known, as over TCP)
    Clock::time_point waitingSince;
    bool answering = false;  // the whole request is in; its answer is being sent
    bool dropped = false;
};

struct RequestState {
    std::string target;
    // Where the target lay in the library's buffer: the version follows it
    // past one byte, unless a NUL cut it short.
    const char* targetStart = nullptr;
    bool started = false;
    size_t bodyBytes = 0;
    std::optional<Reply> rendered;  // made by a renderer while the connection waited
};

// A request whose answer must be rendered first, its connection suspended meanwhile.
struct RenderJob {
    MHD_Connection* connection = nullptr;
    RequestState* state = nullptr;
    Scheme scheme = Scheme::Http;
};

// Threads that render answers apart from the event loops: as many as the
// answer engine renders at once.
constexpr int kRenderThreads = 2;

struct Daemon {
    struct Servers* servers = nullptr;
    Scheme scheme = Scheme::Http;
    MHD_Daemon* mhd = nullptr;
    unsigned connectionLimit = 0;
};

// Connections of the table that no one client process may take, so that
// another one (the program looking up) still gets in: a tenth, at least 4.
unsigned OneClientsShare(unsigned connectionLimit) {
    const unsigned kept = std::max(4u, connectionLimit / 10);
    return connectionLimit > kept ? connectionLimit - kept : 1;
}

}  // namespace

struct Servers {
    AnswerEngine* engine = nullptr;
    std::chrono::milliseconds requestTimeLimit{10000};
    std::vector<std::unique_ptr<Daemon>> daemons;
    std::atomic<Clock::rep> lastRequest{Clock::now().time_since_epoch().count()};

    std::mutex lock;
    std::unordered_set<Connection*> connections;
    std::map<std::pair<const void*, pid_t>, unsigned> perClient;  // open, by daemon and client
    size_t mostSinceTrim = 0;  // the most connections open at once since the last trim
    std::condition_variable wake;
    bool stopping = false;
    std::thread watchdog;

    std::mutex renderLock;  // guards the three below
    std::deque<RenderJob> renders;
    bool rendersStopping = false;
    std::condition_variable renderWake;
    std::vector<std::thread> renderers;

    // The library's messages while the daemons start, for the reason when
    // one cannot; once they serve, its messages (a client's bad request, a
    // handshake given up) are dropped.
    std::mutex logLock;
    std::string startLog;
    bool serving = false;
};

namespace {

Connection* ConnectionOf(MHD_Connection* connection) {
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    return info ? static_cast<Connection*>(info->socket_context) : nullptr;
}

bool RoomToKeepAlive(Servers& servers) {
    std::lock_guard<std::mutex> guard(servers.lock);
    return servers.connections.size() <= kKeptAliveConnections;
}

void MarkAnswering(Servers& servers, MHD_Connection* connection) {
    if (Connection* c = ConnectionOf(connection)) {
        std::lock_guard<std::mutex> guard(servers.lock);
        c->answering = true;
    }
}

// The process at the other end of a Unix socket; 0 when not known.
pid_t ClientOf(int fd) {
    ucred peer{};
    socklen_t length = sizeof peer;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.pid > 0 ? peer.pid
                                                                                          : 0;
}

void OnConnection(void* cls, MHD_Connection* connection, void** socketContext,
                  MHD_ConnectionNotificationCode code) {
    const Daemon& daemon = *static_cast<Daemon*>(cls);
    Servers& servers = *daemon.servers;
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
        auto* c = new Connection;
        c->waitingSince = Clock::now();
        c->daemon = &daemon;
        // The watchdog shuts down its own duplicate, so a socket number
        // already closed and reused can never be hit.
        if (const MHD_ConnectionInfo* info =
                MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD)) {
            c->watch = fcntl(info->connect_fd, F_DUPFD_CLOEXEC, 0);
            c->peer = ClientOf(info->connect_fd);
        }
        std::lock_guard<std::mutex> guard(servers.lock);
        servers.connections.insert(c);
        servers.mostSinceTrim = std::max(servers.mostSinceTrim, servers.connections.size());
        if (c->peer != 0 &&
            ++servers.perClient[{c->daemon, c->peer}] > OneClientsShare(daemon.connectionLimit) &&
            c->watch >= 0) {
            // One client past its share is sent away at once: the daemon sees the end.
            shutdown(c->watch, SHUT_RDWR);
            c->dropped = true;
        }
        *socketContext = c;
    } else if (code == MHD_CONNECTION_NOTIFY_CLOSED) {
        auto* c = static_cast<Connection*>(*socketContext);
        if (!c) return;
        {
            std::lock_guard<std::mutex> guard(servers.lock);
            servers.connections.erase(c);
            if (c->peer != 0) {
                const auto at = servers.perClient.find({c->daemon, c->peer});
                if (at != servers.perClient.end() && --at->second == 0)
                    servers.perClient.erase(at);
            }
        }
        if (c->watch >= 0) close(c->watch);
        delete c;
        *socketContext = nullptr;
    }
}

// Called with the target before the library splits its query into "&"-
// arguments, a record of about 64 bytes each in the connection's pool. Those
// records are never read (the target is routed as it came), and a query of
// a few thousand "&" would use up the pool, leaving the library unable to
// answer at all; so the query is ended here, in the library's own writable
// buffer, after the target has been kept.
void* OnRequestLine(void*, const char* uri, MHD_Connection*) {
    auto* state = new RequestState;
    state->target = uri ? uri : "";
    state->targetStart = uri;
    if (uri)
        if (const char* query = std::strchr(uri, '?')) const_cast<char*>(query)[1] = '\0';
    return state;
}

void OnRequestDone(void* cls, MHD_Connection* connection, void** requestContext,
                   MHD_RequestTerminationCode) {
    Servers& servers = *static_cast<Servers*>(cls);
    delete static_cast<RequestState*>(*requestContext);
    *requestContext = nullptr;
    // On a kept-alive connection the next request's time starts now.
    if (Connection* c = ConnectionOf(connection)) {
        std::lock_guard<std::mutex> guard(servers.lock);
        c->answering = false;
        c->waitingSince = Clock::now();
    }
}

// Queues an answer without a body; with `close`, the connection ends after it.
MHD_Result QueueEmpty(MHD_Connection* connection, unsigned status, bool close = false) {
    MHD_Response* response = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
    if (!response) return MHD_NO;
    if (close) MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
    const MHD_Result queued = MHD_queue_response(connection, status, response);
    MHD_destroy_response(response);
    return queued;
}

struct FramingHeaders {
    unsigned contentLengths = 0;
    bool transferEncoding = false;
};

MHD_Result CountFraming(void* cls, MHD_ValueKind, const char* key, const char*) {
    auto& framing = *static_cast<FramingHeaders*>(cls);
    if (strcasecmp(key, MHD_HTTP_HEADER_CONTENT_LENGTH) == 0) ++framing.contentLengths;
    if (strcasecmp(key, MHD_HTTP_HEADER_TRANSFER_ENCODING) == 0) framing.transferEncoding = true;
    return MHD_YES;
}

// Whether the body's length is told more than one way (RFC 9112, 6.3): the
// library would take one and read the rest as a next request, where another
// reader on the way may have taken the other.
bool AmbiguousFraming(MHD_Connection* connection) {
    FramingHeaders framing;
    MHD_get_connection_values(connection, MHD_HEADER_KIND, CountFraming, &framing);
    return framing.contentLengths > 1 || (framing.contentLengths > 0 && framing.transferEncoding);
}

void ReleaseBody(void* body) {
    delete static_cast<std::shared_ptr<const std::string>*>(body);
}

// Hands a request that must be rendered to the renderers, so that its event
// loop goes on answering what is at hand; false once they have stopped.
bool QueueRender(Servers& servers, const RenderJob& job) {
    std::lock_guard<std::mutex> guard(servers.renderLock);
    if (servers.rendersStopping) return false;
    MHD_suspend_connection(job.connection);
    servers.renders.push_back(job);
    servers.renderWake.notify_one();
    return true;
}

// Renders queued answers and resumes their connections, until stopped;
// what is still queued then is answered as absent.
void Render(Servers& servers) {
    std::unique_lock<std::mutex> guard(servers.renderLock);
    for (;;) {
        servers.renderWake.wait(guard,
                                [&] { return servers.rendersStopping || !servers.renders.empty(); });
        if (servers.renders.empty()) return;
        const RenderJob job = servers.renders.front();
        servers.renders.pop_front();
        const bool stopping = servers.rendersStopping;
        guard.unlock();
        job.state->rendered =
            stopping ? Reply{} : AnswerRequest(*servers.engine, job.state->target, job.scheme);
        MHD_resume_connection(job.connection);
        guard.lock();
    }
}

MHD_Result OnRequest(void* cls, MHD_Connection* connection, const char*, const char* method,
                     const char* version, const char*, size_t* uploadSize, void** requestContext) {
    Daemon& daemon = *static_cast<Daemon*>(cls);
    Servers& servers = *daemon.servers;
    auto* state = static_cast<RequestState*>(*requestContext);
    if (!state) return MHD_NO;
    if (!state->started) {
        // The headers are in; a body, if any, follows in later calls. One
        // announced too large is refused at once (the library lets an answer
        // be queued only now or once the whole request is in).
        state->started = true;
        if (AmbiguousFraming(connection)) {
            MarkAnswering(servers, connection);
            return QueueEmpty(connection, MHD_HTTP_BAD_REQUEST, true);
        }
        // The library reads the target as a C string, so a NUL in it would
        // leave its prefix to be answered.
        if (!state->targetStart || !version ||
            state->targetStart + state->target.size() + 1 != version) {
            MarkAnswering(servers, connection);
            return QueueEmpty(connection, MHD_HTTP_BAD_REQUEST, true);
        }
        const char* length = MHD_lookup_connection_value(connection, MHD_HEADER_KIND,
                                                         MHD_HTTP_HEADER_CONTENT_LENGTH);
        if (length &&
            (std::strlen(length) > 9 || std::strtoul(length, nullptr, 10) > kMaxRequestBody)) {
            MarkAnswering(servers, connection);
            return QueueEmpty(connection, MHD_HTTP_CONTENT_TOO_LARGE);
        }
        return MHD_YES;
    }
    if (*uploadSize > 0) {
        // A chunked body is counted and dropped as it comes; the time limit
        // ends one that never ends.
        state->bodyBytes += *uploadSize;
        *uploadSize = 0;
        return MHD_YES;
    }
    if (state->bodyBytes > kMaxRequestBody) {
        MarkAnswering(servers, connection);
        return QueueEmpty(connection, MHD_HTTP_CONTENT_TOO_LARGE);
    }
    MarkAnswering(servers, connection);
    servers.lastRequest = Clock::now().time_since_epoch().count();
    const bool close = !RoomToKeepAlive(servers);
    if (state->target.size() > kMaxAcceptedTarget)
        return QueueEmpty(connection, MHD_HTTP_URI_TOO_LONG, close);
    if (std::strcmp(method, "GET") != 0 && std::strcmp(method, "HEAD") != 0)
        return QueueEmpty(connection, MHD_HTTP_NOT_FOUND, close);
    Reply reply;
    if (state->rendered) {
        reply = std::move(*state->rendered);
    } else if (!AnswerNeedsRendering(*servers.engine, state->target, daemon.scheme) ||
               !QueueRender(servers, {connection, state, daemon.scheme})) {
        reply = AnswerRequest(*servers.engine, state->target, daemon.scheme);
    } else {
        return MHD_YES;  // answered once a renderer has made it
    }
    if (reply.status != MHD_HTTP_OK || !reply.body)
        return QueueEmpty(
            connection,
            reply.status == kDataUnreadable ? MHD_HTTP_SERVICE_UNAVAILABLE : MHD_HTTP_NOT_FOUND,
            close);
    // The cached body is sent as it is, kept alive until the response is
    // done with it; the library only reads the buffer it is given.
    auto* held = new std::shared_ptr<const std::string>(std::move(reply.body));
    MHD_Response* response = MHD_create_response_from_buffer_with_free_callback_cls(
        (*held)->size(), const_cast<char*>((*held)->data()), ReleaseBody, held);
    if (!response) {
        delete held;
        return MHD_NO;
    }
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, reply.contentType.c_str());
    if (close) MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
    const MHD_Result queued = MHD_queue_response(connection, MHD_HTTP_OK, response);
    MHD_destroy_response(response);
    return queued;
}

// Drops every connection whose request is overdue, until the servers stop.
void Watch(Servers& servers) {
    const auto tick = std::clamp(servers.requestTimeLimit / 10, std::chrono::milliseconds(20),
                                 std::chrono::milliseconds(500));
    std::unique_lock<std::mutex> guard(servers.lock);
    while (!servers.stopping) {
        servers.wake.wait_for(guard, tick);
        const auto now = Clock::now();
        for (Connection* c : servers.connections) {
            if (c->answering || c->dropped || c->watch < 0) continue;
            if (now - c->waitingSince < servers.requestTimeLimit) continue;
            // The daemon sees the end of the stream and closes the connection.
            shutdown(c->watch, SHUT_RDWR);
            c->dropped = true;
        }
        // Each connection's buffers and TLS session are freed into the one
        // malloc arena, between blocks still in use, where glibc keeps them:
        // a thousand half-made handshakes left 40 MB behind for good.
        if (servers.connections.empty() && servers.mostSinceTrim >= kBurstOfConnections) {
            servers.mostSinceTrim = 0;
            guard.unlock();
            malloc_trim(0);
            guard.lock();
        }
    }
}

// Event-loop threads per socket; each takes its share of the connection limit.
unsigned PoolSize(unsigned connectionLimit) {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return std::max(1u, std::min(std::clamp(cores, 2u, 8u), connectionLimit));
}

// Descriptors kept free for the rest of the provider: the database, the
// certificate, the speech engine, a clip being made.
constexpr long kReservedDescriptors = 32;

// The most connections per socket that the open-file limit leaves room for,
// each holding two (its socket and the watchdog's duplicate): past it,
// accept fails with EMFILE and the library retries at once, for ever.
unsigned DescriptorBound(size_t sockets, unsigned wanted) {
    rlimit limit{};
    if (sockets == 0 || getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return wanted;
    std::error_code ec;
    long inUse = 0;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        ++inUse;
    // Each event-loop thread holds a descriptor or two of its own.
    const long perDaemon = 2 * static_cast<long>(PoolSize(wanted)) + 2;
    const long room = static_cast<long>(std::min<rlim_t>(limit.rlim_cur, 1 << 20)) - inUse -
                      kReservedDescriptors - perDaemon * static_cast<long>(sockets);
    const long bound = room / (2 * static_cast<long>(sockets));
    return static_cast<unsigned>(std::clamp<long>(bound, 1, wanted));
}

void DeleteServers(Servers* servers) {
    if (!servers) return;
    // No connection may stay suspended when its daemon stops.
    {
        std::lock_guard<std::mutex> guard(servers->renderLock);
        servers->rendersStopping = true;
    }
    servers->renderWake.notify_all();
    for (auto& renderer : servers->renderers) renderer.join();
    for (auto& daemon : servers->daemons)
        if (daemon->mhd) MHD_stop_daemon(daemon->mhd);
    {
        std::lock_guard<std::mutex> guard(servers->lock);
        servers->stopping = true;
    }
    servers->wake.notify_all();
    if (servers->watchdog.joinable()) servers->watchdog.join();
    delete servers;
}

void KeepStartLog(void* cls, const char* format, va_list args) {
    Servers& servers = *static_cast<Servers*>(cls);
    char line[512];
    std::vsnprintf(line, sizeof line, format, args);
    std::lock_guard<std::mutex> guard(servers.logLock);
    if (servers.serving || servers.startLog.size() > 4096) return;
    std::string_view text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
    if (!text.empty())
        servers.startLog += std::string(servers.startLog.empty() ? "" : "; ") += text;
}

}  // namespace

std::unique_ptr<Servers, void (*)(Servers*)> StartServers(AnswerEngine& engine,
                                                          const ServerOptions& options,
                                                          std::string* error) {
    std::unique_ptr<Servers, void (*)(Servers*)> servers(new Servers, DeleteServers);
    servers->engine = &engine;
    servers->requestTimeLimit = options.requestTimeLimit;
    const Status pair =
        options.httpsSockets.empty() ? Status() : UseTlsPair(options.certificate, options.key);
    std::vector<std::pair<int, Scheme>> sockets;
    for (int fd : options.httpSockets) sockets.emplace_back(fd, Scheme::Http);
    for (int fd : options.httpsSockets) sockets.emplace_back(fd, Scheme::Https);
    const unsigned connectionLimit = DescriptorBound(sockets.size(), options.connectionLimit);
    size_t started = 0;
    for (; started < sockets.size(); ++started) {
        const auto [fd, scheme] = sockets[started];
        auto daemon = std::make_unique<Daemon>();
        daemon->servers = servers.get();
        daemon->scheme = scheme;
        daemon->connectionLimit = connectionLimit;
        // TLS daemons use poll(): in epoll mode (libmicrohttpd 0.9.75) a
        // connection whose handshake waits for more bytes stays on the ready
        // list, and its thread polls with no timeout until the time-out ends it.
        unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_ITC | MHD_ALLOW_SUSPEND_RESUME |
                         MHD_USE_ERROR_LOG |
                         (scheme == Scheme::Https ? MHD_USE_POLL : MHD_USE_EPOLL);
        // The logger first, so that the library tells it about the options too.
        std::vector<MHD_OptionItem> items = {
            {MHD_OPTION_EXTERNAL_LOGGER, reinterpret_cast<intptr_t>(KeepStartLog), servers.get()},
            {MHD_OPTION_LISTEN_SOCKET, fd, nullptr},
            {MHD_OPTION_THREAD_POOL_SIZE, PoolSize(connectionLimit), nullptr},
            {MHD_OPTION_CONNECTION_LIMIT, connectionLimit, nullptr},
            {MHD_OPTION_CONNECTION_TIMEOUT, kIdleSeconds, nullptr},
            {MHD_OPTION_CONNECTION_MEMORY_LIMIT, kConnectionMemory, nullptr},
            {MHD_OPTION_URI_LOG_CALLBACK, reinterpret_cast<intptr_t>(OnRequestLine), nullptr},
            {MHD_OPTION_NOTIFY_COMPLETED, reinterpret_cast<intptr_t>(OnRequestDone), servers.get()},
            {MHD_OPTION_NOTIFY_CONNECTION, reinterpret_cast<intptr_t>(OnConnection), daemon.get()},
            {MHD_OPTION_SIGPIPE_HANDLED_BY_APP, 1, nullptr},
        };
        if (scheme == Scheme::Https) {
            flags |= MHD_USE_TLS;
            // Each handshake gets the pair as its files are now.
            items.push_back({MHD_OPTION_HTTPS_CERT_CALLBACK, 0, TlsPairCallback()});
            items.push_back({MHD_OPTION_HTTPS_PRIORITIES, 0, const_cast<char*>(kTlsPriorities)});
        }
        items.push_back({MHD_OPTION_END, 0, nullptr});
        if (scheme == Scheme::Https && !pair.ok()) {
            *error = "cannot serve HTTPS with the certificate " + options.certificate.string() +
                     " and key " + options.key.string() + ": " + pair.message();
            break;
        }
        daemon->mhd = MHD_start_daemon(flags, 0, nullptr, nullptr, OnRequest, daemon.get(),
                                       MHD_OPTION_ARRAY, items.data(), MHD_OPTION_END);
        if (!daemon->mhd) {
            *error = scheme == Scheme::Https
                         ? "cannot serve HTTPS with the certificate " +
                               options.certificate.string() + " and key " + options.key.string()
                         : std::string("cannot serve HTTP");
            std::lock_guard<std::mutex> guard(servers->logLock);
            *error +=
                ": " + (servers->startLog.empty() ? std::string("libmicrohttpd gave no reason")
                                                  : servers->startLog);
            break;
        }
        servers->daemons.push_back(std::move(daemon));
    }
    if (started < sockets.size()) {
        // The running daemons close their own sockets when stopped; the rest are closed here.
        for (size_t i = started; i < sockets.size(); ++i) close(sockets[i].first);
        return {nullptr, DeleteServers};
    }
    {
        std::lock_guard<std::mutex> guard(servers->logLock);
        servers->serving = true;
        servers->startLog.clear();
    }
    servers->watchdog = std::thread([s = servers.get()] { Watch(*s); });
    for (int i = 0; i < kRenderThreads; ++i)
        servers->renderers.emplace_back([s = servers.get()] { Render(*s); });
    return servers;
}

std::chrono::steady_clock::time_point LastRequestTime(const Servers& servers) {
    return Clock::time_point(Clock::duration(servers.lastRequest.load()));
}
