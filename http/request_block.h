// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The pure steps of a web request: the header block sent, the agent string,
// the method name, the proxy list and the cookies a response sets. Internal
// to the HTTP library; WebRequest puts them together.
#pragma once

#include <string>

#include "text/types.h"

struct WebRequestOptions;

// Name sent in the request line; a method outside 0..7 counts as 0 ("GET").
Text MethodName(int method);

// True when the first 8 characters of url, lower-cased, are "https://".
bool IsHttpsUrl(const Text& url);

// extraHeaders, put through NormaliseHeaderNames unless that is switched off.
Text ExtraHeaderBlock(const WebRequestOptions& options);

// The header block H that is sent: ExtraHeaderBlock completed with the
// standard lines unless switched off, then the Cookie line of a supplied
// non-empty cookie text. Lines are separated by CR LF; the block may begin
// with CR LF when completion is off.
Text RequestHeaderBlock(const Text& url, const WebRequestOptions& options);

// The agent string for the extra header block (before completion): the
// default agent when no "User-Agent:" occurs in any case, else the value of
// the exact-case line, else HeaderValue of the whole block.
Text AgentString(const Text& extraHeaderBlock);

// The request-target sent for a path that UrlPath gave: up to its first "#"
// (a fragment never goes to the server), with every space, control byte and
// byte of 0x80 or above written as "%XX" (upper-case hexadecimal); all else,
// "%" and any escapes already written included, goes as it is.
Text RequestTarget(const Text& path);

// Where a request for url goes, as WebRequest hands it to the exchange: the
// scheme, the host in its ASCII form ("" when it has none), the port and the
// request target.
struct RequestAddress {
    bool https = false;
    std::string host;
    int port = 0;
    std::string target;
};
RequestAddress AddressOfUrl(const Text& url);

// The proxy list: "" direct, "SOCKS=p" with socks, "p" for HTTPS, else "http=p".
Text ProxyList(const Text& proxy, bool https, bool socks);

// "name=value; name=value" of the Set-Cookie lines ("Set-Cookie" in exact case
// before the first ": ") of raw response headers; "" when there is none.
Text SetCookies(const Text& responseHeaders);

// The default agent string.
inline constexpr const char* kDefaultAgent = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";
