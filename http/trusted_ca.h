// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The certificates trusted for TLS: the system's store plus the PEM file set
// by SetTrustedCaBundle. Internal to the HTTP library (SetTrustedCaBundle is
// public, in web_request.h).
#pragma once

#include <string>

// Where the system's certificates are: a PEM file and a hashed folder, each
// "" when there is none.
struct SystemCaLocations {
    std::string file;
    std::string folder;
};

// Makes an OpenSSL SSL_CTX (passed untyped, as libcurl hands it over) verify
// its peer against the system's certificates plus those of the trusted bundle.
// The store is built once and shared by every context until the bundle's path
// or content, or the system's file, changes; then it is built again. An
// unreadable bundle or certificate is skipped: the system's store still
// applies. Returns false, leaving the context without trust, when no store
// could be made. Safe to call from several threads.
bool UseTrustedStore(void* sslContext, const SystemCaLocations& system);
