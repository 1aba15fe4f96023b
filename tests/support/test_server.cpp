// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The loopback test peer: HTTP over the shared listener's connection
// threads, blocking sockets; stopping shuts every open socket down to wake them.
#include "support/test_server.h"

#include "support/loopback_listener.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include <sys/socket.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

namespace {

// Each connection thread runs State::Serve, which loops over one connection: ReadRequest parses a
// request out of the Link's buffer, the request is recorded, the test's handler produces a
// ScriptedResponse, and that is written back through the same Link. Link hides whether bytes pass
// through TLS or the bare socket. The handler and the recorded requests are shared with the test's
// threads under State's lock, while the mode and TLS context are set before the listener starts.
// Teardown must stop the listener first, because its threads use the rest of the state.
bool SameNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string Trim(std::string_view s) {
    size_t begin = s.find_first_not_of(" \t");
    if (begin == std::string_view::npos) return {};
    size_t end = s.find_last_not_of(" \t");
    return std::string(s.substr(begin, end - begin + 1));
}

}  // namespace

std::string RecordedRequest::Header(std::string_view name) const {
    // With a repeated header the earliest one wins, since the list keeps the order of arrival.
    for (const auto& [key, value] : headers) {
        if (SameNoCase(key, name)) return value;
    }
    return {};
}

struct TestServer::State {
    Mode mode = Mode::Http;
    SSL_CTX* tls = nullptr;

    mutable std::mutex lock;
    std::function<ScriptedResponse(const RecordedRequest&)> handler;
    std::vector<RecordedRequest> requests;
    // Last, and stopped first: its connection threads use everything above.
    std::unique_ptr<LoopbackListener> listener;

    void Serve(int fd, int number);
};

namespace {

// One accepted connection, plain or TLS, with a read buffer.
struct Link {
    int fd = -1;
    SSL* ssl = nullptr;
    // May hold bytes beyond the current request; they stay here for the next one on the same
    // connection.
    std::string buffer;  // received and not yet consumed

    // Appends what arrives; false on end of stream or error.
    bool ReadMore() {
        char chunk[16384];
        long n;
        if (ssl) {
            n = SSL_read(ssl, chunk, sizeof chunk);
        } else {
            do {
                n = ::recv(fd, chunk, sizeof chunk, 0);
            } while (n < 0 && errno == EINTR);
        }
        // A clean end, a socket error and a TLS error all look the same to the callers: no more
        // data.
        if (n <= 0) return false;
        buffer.append(chunk, static_cast<size_t>(n));
        return true;
    }

    bool WriteAll(std::string_view data) {
        while (!data.empty()) {
            // Pieces of at most 1 MiB keep the length within the int that SSL_write takes.
            size_t piece = std::min<size_t>(data.size(), 1 << 20);
            long n;
            if (ssl) {
                n = SSL_write(ssl, data.data(), static_cast<int>(piece));
            } else {
                do {
                    n = ::send(fd, data.data(), piece, MSG_NOSIGNAL);
                } while (n < 0 && errno == EINTR);
            }
            if (n <= 0) return false;
            // A send may take fewer bytes than offered, so only the accepted part is dropped and
            // the loop sends the rest.
            data.remove_prefix(static_cast<size_t>(n));
        }
        return true;
    }

    // Reads until the buffer holds at least n bytes.
    bool Fill(size_t n) {
        while (buffer.size() < n) {
            if (!ReadMore()) return false;
        }
        return true;
    }

    // Reads up to and including the next CR LF; the line without it.
    bool Line(std::string& line, std::string& raw) {
        size_t end;
        while ((end = buffer.find("\r\n")) == std::string::npos) {
            if (!ReadMore()) return false;
        }
        line = buffer.substr(0, end);
        // The raw copy keeps the CR LF that the returned line lacks, so the recorded request
        // matches what was received.
        raw += buffer.substr(0, end + 2);
        buffer.erase(0, end + 2);
        return true;
    }
};

// Reads one request; false when the peer closed or sent garbage.
bool ReadRequest(Link& link, RecordedRequest& request) {
    size_t end;
    while ((end = link.buffer.find("\r\n\r\n")) == std::string::npos) {
        if (!link.ReadMore()) return false;
    }
    // The four extra characters are the blank line's CR LF CR LF; keeping them guarantees that the
    // header loop below finds a line end for every line.
    std::string head = link.buffer.substr(0, end + 4);
    link.buffer.erase(0, end + 4);
    request.raw = head;

    size_t lineEnd = head.find("\r\n");
    std::string requestLine = head.substr(0, lineEnd);
    // The target is what lies between the first and the last space. For "GET /p?q=1 HTTP/1.1"
    // these are at 3 and 10, so 6 characters from 4 give "/p?q=1". A line with fewer than two
    // spaces is refused.
    size_t space1 = requestLine.find(' ');
    size_t space2 = requestLine.rfind(' ');
    if (space1 == std::string::npos || space2 == space1) return false;
    request.method = requestLine.substr(0, space1);
    request.target = requestLine.substr(space1 + 1, space2 - space1 - 1);

    size_t position = lineEnd + 2;
    while (position < head.size()) {
        size_t next = head.find("\r\n", position);
        std::string line = head.substr(position, next - position);
        position = next + 2;
        if (line.empty()) break;
        size_t colon = line.find(':');
        if (colon == std::string::npos) {
            request.headers.emplace_back(line, "");
        } else {
            request.headers.emplace_back(line.substr(0, colon),
                                         Trim(std::string_view(line).substr(colon + 1)));
        }
    }

    // Answered before the body is read, because a client that sent this header may hold the body
    // back until it sees the interim response.
    if (SameNoCase(request.Header("Expect"), "100-continue")) {
        if (!link.WriteAll("HTTP/1.1 100 Continue\r\n\r\n")) return false;
    }
    if (SameNoCase(request.Header("Transfer-Encoding"), "chunked")) {
        for (;;) {
            std::string sizeLine;
            if (!link.Line(sizeLine, request.raw)) return false;
            // Chunk sizes are hexadecimal, and parsing stops at the first other character, so
            // "1a;x" gives 26 and an extension is ignored.
            size_t size = std::strtoul(sizeLine.c_str(), nullptr, 16);
            if (size == 0) {
                // Trailer lines go into the raw text but not into the headers; the empty line ends
                // the request.
                std::string trailer;
                do {
                    if (!link.Line(trailer, request.raw)) return false;
                } while (!trailer.empty());
                break;
            }
            // The two extra bytes are the CR LF after the chunk's data. They belong to the raw
            // text and must be consumed, or the next size line would come out empty, but they are
            // kept out of the body.
            if (!link.Fill(size + 2)) return false;
            request.body += link.buffer.substr(0, size);
            request.raw += link.buffer.substr(0, size + 2);
            link.buffer.erase(0, size + 2);
        }
    } else {
        std::string length = request.Header("Content-Length");
        // Without a Content-Length the request has no body, so a plain GET does not wait for more
        // data.
        size_t size = length.empty() ? 0 : std::strtoul(length.c_str(), nullptr, 10);
        if (!link.Fill(size)) return false;
        request.body = link.buffer.substr(0, size);
        request.raw += request.body;
        link.buffer.erase(0, size);
    }
    return true;
}

// Gives the handler's stream function the connection for writing and the listener for waits that
// end on stop. It holds references to both, so it is usable only while that call runs.
class LinkStream : public ResponseStream {
public:
    LinkStream(Link& link, LoopbackListener& listener) : link_(link), listener_(listener) {}
    bool Write(std::string_view data) override { return link_.WriteAll(data); }
    bool Pause(int ms) override { return listener_.Pause(ms); }

private:
    Link& link_;
    LoopbackListener& listener_;
};

bool HasHeader(const ScriptedResponse& response, std::string_view name) {
    return std::any_of(response.headers.begin(), response.headers.end(),
                       [&](const auto& header) { return SameNoCase(header.first, name); });
}

}  // namespace

// Runs on the listener's thread for this connection and serves requests until an answer or an
// error ends the loop. It frees the TLS object but leaves the socket open, as the listener closes
// it after the return.
void TestServer::State::Serve(int fd, int number) {
    Link link;
    link.fd = fd;
    bool ok = true;
    if (tls) {
        link.ssl = SSL_new(tls);
        SSL_set_fd(link.ssl, fd);
        ok = SSL_accept(link.ssl) == 1;
    }
    while (ok) {
        RecordedRequest request;
        request.connection = number;
        if (!ReadRequest(link, request)) break;
        std::function<ScriptedResponse(const RecordedRequest&)> answer;
        {
            // Recording comes before answering, so a test whose client has the answer will find
            // the request in Requests(). The handler is copied and called outside the lock; it may
            // therefore call Requests() or Handle() itself, and connections can run it at the same
            // time.
            std::lock_guard<std::mutex> guard(lock);
            requests.push_back(request);
            answer = handler;
        }
        ScriptedResponse response;
        if (answer) {
            response = answer(request);
        } else {
            response.status = 404;
            response.reason = "Not Found";
        }
        if (response.delayMs > 0 && !listener->Pause(response.delayMs)) break;
        if (response.neverAnswer) {
            listener->Pause(-1);
            break;
        }
        // Only a view, so a large shared body is not copied; response owns the bytes and lives
        // until the end of this round.
        const std::string_view payload = response.sharedBody
                                             ? std::string_view(*response.sharedBody)
                                             : std::string_view(response.body);
        // A raw answer bypasses the header logic below: nothing is added, and body, cutAfter and
        // the request's Connection header are not consulted.
        if (!response.rawResponse.empty()) {
            if (!link.WriteAll(response.rawResponse)) break;
            if (response.sharedBody && !link.WriteAll(payload)) break;
            if (response.stream) {
                LinkStream stream(link, *listener);
                response.stream(stream);
                break;
            }
            if (response.close) break;
            continue;
        }
        bool closeAfter = response.close || response.cutAfter >= 0 ||
                          SameNoCase(request.Header("Connection"), "close");
        std::string out =
            "HTTP/1.1 " + std::to_string(response.status) + " " + response.reason + "\r\n";
        for (const auto& [name, value] : response.headers) out += name + ": " + value + "\r\n";
        // The length is that of the full payload even when cutAfter is smaller. With 10 bytes and
        // cutAfter 4 the client is told 10, receives 4 and then sees the connection close. Headers
        // given by the test take precedence, so wrong lengths can be scripted.
        if (!HasHeader(response, "Content-Length") && !HasHeader(response, "Transfer-Encoding")) {
            out += "Content-Length: " + std::to_string(payload.size()) + "\r\n";
        }
        if (closeAfter && !HasHeader(response, "Connection")) out += "Connection: close\r\n";
        out += "\r\n";
        if (!link.WriteAll(out)) break;
        // A HEAD answer keeps the headers, including the length, but must not carry a body, which
        // the client would take for the start of the next answer.
        if (request.method != "HEAD") {
            std::string_view body = payload;
            if (response.cutAfter >= 0)
                body = body.substr(0, std::min<size_t>(body.size(), response.cutAfter));
            if (!link.WriteAll(body)) break;
        }
        if (closeAfter) break;
    }
    if (link.ssl) {
        // The closing notice makes sense only after a completed handshake; the object itself is
        // freed either way.
        if (ok) SSL_shutdown(link.ssl);
        SSL_free(link.ssl);
    }
}

// The certificate paths are requested only for Https, so a plain server does not run openssl.
TestServer::TestServer(Mode mode)
    : TestServer(mode, mode == Mode::Https ? TestCertificatePath() : "",
                 mode == Mode::Https ? TestKeyPath() : "") {}

TestServer::TestServer(Mode mode, const std::string& certificatePath, const std::string& keyPath)
    : state_(std::make_shared<State>()) {
    state_->mode = mode;
    if (mode == Mode::Https) {
        state_->tls = SSL_CTX_new(TLS_server_method());
        if (!state_->tls ||
            SSL_CTX_use_certificate_chain_file(state_->tls, certificatePath.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(state_->tls, keyPath.c_str(), SSL_FILETYPE_PEM) != 1) {
            if (state_->tls) SSL_CTX_free(state_->tls);
            throw std::runtime_error("test server: cannot load the certificate");
        }
    }
    try {
        // The lambda holds a plain pointer because State owns the listener: a shared one would
        // form a cycle and keep both alive. Stopping the listener in the destructor keeps the
        // pointer valid for the threads.
        state_->listener = std::make_unique<LoopbackListener>(
            [state = state_.get()](int fd, int number) { state->Serve(fd, number); });
    } catch (const std::runtime_error&) {
        // A constructor that throws does not get its destructor run, so the context is released
        // here.
        if (state_->tls) SSL_CTX_free(state_->tls);
        throw std::runtime_error("test server: cannot listen on 127.0.0.1");
    }
}

TestServer::~TestServer() {
    // Joins the connection threads, which may still be using the TLS context freed on the next
    // line.
    state_->listener->Stop();
    if (state_->tls) SSL_CTX_free(state_->tls);
}

int TestServer::Port() const {
    return state_->listener->Port();
}

std::string TestServer::Origin() const {
    return std::string(state_->mode == Mode::Https ? "https://" : "http://") + HostPort();
}

std::string TestServer::HostPort() const {
    return "127.0.0.1:" + std::to_string(Port());
}

void TestServer::Handle(std::function<ScriptedResponse(const RecordedRequest&)> handler) {
    std::lock_guard<std::mutex> guard(state_->lock);
    // Applies to requests recorded from now on; one already being answered keeps the copy it took.
    state_->handler = std::move(handler);
}

std::vector<RecordedRequest> TestServer::Requests() const {
    std::lock_guard<std::mutex> guard(state_->lock);
    return state_->requests;
}

int TestServer::Connections() const {
    return state_->listener->Accepted();
}
