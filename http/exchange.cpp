// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// libcurl stays in this file: one easy handle per exchange, released before
// returning, and the process's cookie store as a curl share of cookies.
#include "http/exchange.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>

#include <curl/curl.h>

#include "http/trusted_ca.h"
#include "http/web_request.h"

namespace {

std::atomic<int> connectTimeout{30};
std::atomic<int> idleTimeout{30};

// Bytes has a signed 32-bit length; a body stops growing there.
constexpr size_t kBodyLimit = INT32_MAX;
// The raw headers that fit the caller's 5000-byte buffer with a terminating zero.
constexpr size_t kHeaderLimit = 4999;

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::array<std::mutex, CURL_LOCK_DATA_LAST> shareLocks;

void LockShare(CURL*, curl_lock_data data, curl_lock_access, void*) {
    shareLocks[data].lock();
}
void UnlockShare(CURL*, curl_lock_data data, void*) {
    shareLocks[data].unlock();
}

// The cookie store of the process: in memory only, kept until the process ends.
CURLSH* CookieStore() {
    static CURLSH* share = [] {
        CURLSH* s = curl_share_init();
        if (s) {
            curl_share_setopt(s, CURLSHOPT_LOCKFUNC, LockShare);
            curl_share_setopt(s, CURLSHOPT_UNLOCKFUNC, UnlockShare);
            curl_share_setopt(s, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        }
        return s;
    }();
    return share;
}

bool StartsWithNoCase(const std::string& text, const char* prefix) {
    const size_t n = std::strlen(prefix);
    return text.size() >= n && strncasecmp(text.c_str(), prefix, n) == 0;
}

// The header lines' name (text before ":") compared without letter case.
bool HasHeader(const std::vector<std::string>& lines, const char* name) {
    const size_t n = std::strlen(name);
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.size() > n && strncasecmp(line.c_str(), name, n) == 0 &&
               (line[n] == ':' || line[n] == ';');
    });
}

struct Capture {
    CURL* easy = nullptr;
    bool follow = true;
    // The response whose headers are being read.
    std::string block;
    bool tooLong = false;
    bool complete = false;
    int status = 0;
    bool location = false;
    bool intermediate = false;  // complete, but a response that another one follows
    bool refused = false;       // an HTTPS response redirected to plain HTTP
    Bytes body;
    // When a byte last came or went, for the idle time-out.
    std::chrono::steady_clock::time_point lastActivity = std::chrono::steady_clock::now();
    curl_off_t sent = 0;
    std::chrono::seconds idleLimit{30};
};

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    Capture& c = *static_cast<Capture*>(user);
    const size_t n = size * count;
    c.lastActivity = std::chrono::steady_clock::now();
    std::string line(data, n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.rfind("HTTP/", 0) == 0) {
        c.block.clear();
        c.tooLong = c.complete = c.location = c.intermediate = false;
        const size_t space = line.find(' ');
        c.status = space == std::string::npos ? 0 : std::atoi(line.c_str() + space + 1);
    } else if (c.complete) {
        return n;  // trailer lines after a chunked body belong to no header block
    }
    if (line.empty()) {
        c.complete = true;
        c.intermediate =
            c.status < 200 || (c.follow && c.location && c.status >= 300 && c.status < 400);
    } else if (c.status >= 300 && c.status < 400 && StartsWithNoCase(line, "Location:")) {
        c.location = true;
        std::string target = line.substr(9);
        target.erase(0, target.find_first_not_of(" \t"));
        char* current = nullptr;
        curl_easy_getinfo(c.easy, CURLINFO_EFFECTIVE_URL, &current);
        if (c.follow && current && strncasecmp(current, "https:", 6) == 0 &&
            StartsWithNoCase(target, "http:")) {
            c.refused = true;
            return 0;  // ends the transfer before anything goes out in the clear
        }
    }
    if (c.tooLong || c.block.size() + line.size() + 2 > kHeaderLimit) {
        c.tooLong = true;
        c.block.clear();
    } else {
        c.block += line;
        c.block += "\r\n";
    }
    return n;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    Capture& c = *static_cast<Capture*>(user);
    const size_t n = size * count;
    c.lastActivity = std::chrono::steady_clock::now();
    Bytes& body = c.body;
    if (n > kBodyLimit - body.size()) return 0;
    try {
        if (body.capacity() - body.size() < n) {
            size_t wanted = body.size() + n;
            curl_off_t announced = -1;
            if (body.empty() &&
                curl_easy_getinfo(c.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) ==
                    CURLE_OK &&
                announced > 0) {
                // The announced length, within reason: a false one only costs address space.
                wanted = std::max(wanted,
                                  static_cast<size_t>(std::min<curl_off_t>(announced, 256 << 20)));
            } else {
                // Growth by half keeps the peak near 2.5 times the body while copying.
                wanted = std::max({wanted, body.capacity() + body.capacity() / 2, size_t{16384}});
            }
            body.reserve(std::min(wanted, kBodyLimit));
        }
        body.insert(body.end(), reinterpret_cast<unsigned char*>(data),
                    reinterpret_cast<unsigned char*>(data) + n);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return n;
}

// Ends the exchange once nothing has arrived or gone out for the idle time;
// curl's low-speed check alone averages over a few seconds and ends it late.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) {
    Capture& c = *static_cast<Capture*>(user);
    const auto now = std::chrono::steady_clock::now();
    if (uploaded != c.sent) {
        c.sent = uploaded;
        c.lastActivity = now;
    }
    return now - c.lastActivity > c.idleLimit ? 1 : 0;
}

// Where libcurl itself would load the system's certificates from.
const SystemCaLocations& CurlCaLocations(CURL* easy) {
    static const SystemCaLocations locations = [easy] {
        SystemCaLocations found;
        char* text = nullptr;
        if (curl_easy_getinfo(easy, CURLINFO_CAINFO, &text) == CURLE_OK && text) found.file = text;
        text = nullptr;
        if (curl_easy_getinfo(easy, CURLINFO_CAPATH, &text) == CURLE_OK && text)
            found.folder = text;
        return found;
    }();
    return locations;
}

CURLcode OnSslContext(CURL*, void* sslContext, void* locations) {
    // Without a store the peer cannot be verified: the exchange fails.
    return UseTrustedStore(sslContext, *static_cast<const SystemCaLocations*>(locations))
               ? CURLE_OK
               : CURLE_SSL_CACERT_BADFILE;
}

// The proxy list of the request as a curl proxy address.
std::string CurlProxy(const std::string& list) {
    if (list.empty()) return "";
    if (list.rfind("SOCKS=", 0) == 0) return "socks4://" + list.substr(6);
    if (list.rfind("http=", 0) == 0) return "http://" + list.substr(5);
    return "http://" + list;
}

}  // namespace

void SetWebRequestTimeouts(int connectSeconds, int idleSeconds) {
    connectTimeout = std::max(connectSeconds, 1);
    idleTimeout = std::max(idleSeconds, 1);
}

ExchangeResult RunExchange(const ExchangeRequest& request) {
    ExchangeResult result;
    GlobalInit();
    CURL* easy = curl_easy_init();
    if (!easy) return result;
    result.ran = true;

    Capture capture;
    capture.easy = easy;
    capture.follow = request.followRedirects;
    capture.idleLimit = std::chrono::seconds(idleTimeout.load());

    // curl adds Accept, Expect and Content-Type lines of its own unless told not to.
    std::vector<std::string> lines;
    for (const std::string& whole : request.headerLines) {
        // A lone CR or LF would end the line early on the wire and start a
        // header nobody asked for (a cookie value set by a server, say).
        const std::string line = whole.substr(0, whole.find_first_of("\r\n"));
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;  // not a header line
        if (line.find_first_not_of(" \t", colon + 1) == std::string::npos) {
            lines.push_back(line.substr(0, colon) + ";");  // curl's way to send an empty value
        } else {
            lines.push_back(line);
        }
    }
    for (const char* own : {"Accept", "Expect", "Content-Type"}) {
        if (!HasHeader(lines, own)) lines.push_back(std::string(own) + ":");
    }
    curl_slist* headers = nullptr;
    bool listOk = true;
    for (const std::string& line : lines) {
        curl_slist* grown = curl_slist_append(headers, line.c_str());
        if (!grown) {
            listOk = false;
            break;
        }
        headers = grown;
    }

    // Nor a Proxy-Connection line of its own on requests through a proxy.
    curl_slist* proxyHeaders = HasHeader(lines, "Proxy-Connection")
                                   ? nullptr
                                   : curl_slist_append(nullptr, "Proxy-Connection:");

    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, request.https ? "https" : "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, request.agent.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_PROXYHEADER, proxyHeaders);
    // "" is a direct connection, whatever http_proxy and its kin say.
    curl_easy_setopt(easy, CURLOPT_PROXY, CurlProxy(request.proxyList).c_str());
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    if (!request.unixSocket.empty())
        curl_easy_setopt(easy, CURLOPT_UNIX_SOCKET_PATH, request.unixSocket.c_str());
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, static_cast<long>(connectTimeout.load()));
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(idleTimeout.load()));
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &capture);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // The system's certificates come with the shared store: libcurl must not
    // read its own file again for every connection.
    const SystemCaLocations& caLocations = CurlCaLocations(easy);
    curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, OnSslContext);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, &caLocations);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &capture);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &capture);
    if (request.cookieStore) {
        CURLSH* store = CookieStore();
        if (store) curl_easy_setopt(easy, CURLOPT_SHARE, store);
        curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");  // the engine on, no file read
    }

    const bool head = request.method == "HEAD";
    if (head) {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (request.sendBody && request.body) {
        static const char empty[1] = {0};
        const char* data =
            request.body->empty() ? empty : reinterpret_cast<const char*>(request.body->data());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body->size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, data);
    } else {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }
    if (request.method != "GET" && !(request.method == "POST" && request.sendBody)) {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }

    const CURLcode code = listOk ? curl_easy_perform(easy) : CURLE_OUT_OF_MEMORY;
    curl_easy_cleanup(easy);
    curl_slist_free_all(headers);
    curl_slist_free_all(proxyHeaders);

    // A failure before the final response's headers had all arrived fails the
    // whole exchange; one after them only ends the body.
    result.unanswered = code == CURLE_COULDNT_CONNECT;
    const bool finalArrived = capture.complete && (code == CURLE_OK || !capture.intermediate);
    if (capture.refused || !finalArrived) return result;
    result.failed = false;
    result.body = std::move(capture.body);
    result.headers = std::move(capture.block);
    result.headersTooLong = capture.tooLong;
    return result;
}
