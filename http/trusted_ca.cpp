#include "http/trusted_ca.h"

#include <mutex>
#include <string>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "http/web_request.h"
#include "text/code_page.h"

namespace {

std::mutex bundleLock;
std::string bundlePath;  // UTF-8, for the file system

}  // namespace

void SetTrustedCaBundle(const Text& pemPath) {
    const Bytes utf8 = AnsiToUtf8(pemPath);
    std::lock_guard<std::mutex> guard(bundleLock);
    bundlePath.assign(utf8.begin(), utf8.end());
}

void AddTrustedCertificates(void* sslContext) {
    std::string path;
    {
        std::lock_guard<std::mutex> guard(bundleLock);
        path = bundlePath;
    }
    if (path.empty() || !sslContext) return;
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
    BIO* file = BIO_new_file(path.c_str(), "r");
    if (!store || !file) {
        if (file) BIO_free(file);
        ERR_clear_error();
        return;
    }
    while (X509* certificate = PEM_read_bio_X509(file, nullptr, nullptr, nullptr)) {
        // A certificate already in the store is refused; that changes nothing.
        X509_STORE_add_cert(store, certificate);
        X509_free(certificate);
    }
    BIO_free(file);
    // Reading stops with an end-of-file "error"; it must not reach libcurl's own checks.
    ERR_clear_error();
}
