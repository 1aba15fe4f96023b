// The certificates trusted for TLS in addition to the system's store.
// Internal to the HTTP library (SetTrustedCaBundle is public, in web_request.h).
#pragma once

// Adds the certificates of the PEM file set by SetTrustedCaBundle to the
// verification store of an OpenSSL SSL_CTX (passed untyped, as libcurl hands
// it over). Unreadable files and certificates are skipped: the system's store
// still applies.
void AddTrustedCertificates(void* sslContext);
