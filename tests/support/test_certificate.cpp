// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Self-signed certificates made with the openssl tool at test time.
#include "support/test_server.h"

#include "support/process.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::mutex certificateLock;
std::string folder;                                // made on first use
std::map<std::string, TestCertificateFiles> made;  // by subjectAltName
std::vector<std::string> createdFiles;

void RemoveAtExit() {
    for (const auto& f : createdFiles) ::unlink(f.c_str());
    if (!folder.empty()) ::rmdir(folder.c_str());
}

const std::string& Folder() {
    if (folder.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/lindqua-cert-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (!::mkdtemp(buffer.data())) throw std::runtime_error("mkdtemp failed");
        folder = buffer.data();
        std::atexit(RemoveAtExit);
    }
    return folder;
}

}  // namespace

TestCertificateFiles MakeTestCertificate(const std::string& subjectAltName) {
    std::lock_guard<std::mutex> guard(certificateLock);
    auto found = made.find(subjectAltName);
    if (found != made.end()) return found->second;
    std::string base = Folder() + "/" + std::to_string(made.size());
    TestCertificateFiles files{base + "-cert.pem", base + "-key.pem"};
    createdFiles.push_back(files.certificate);
    createdFiles.push_back(files.key);
    std::string commonName = "localhost";
    if (subjectAltName.rfind("DNS:", 0) == 0) {
        commonName = subjectAltName.substr(4, subjectAltName.find(',') - 4);
    }
    bool ok =
        (RunProcess({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                     "-subj", "/CN=" + commonName, "-addext", "subjectAltName=" + subjectAltName,
                     "-keyout", files.key, "-out", files.certificate})
             .status == 0);
    if (!ok) throw std::runtime_error("openssl could not make a test certificate");
    made.emplace(subjectAltName, files);
    return files;
}

std::string TestCertificatePath() {
    return MakeTestCertificate("DNS:localhost,IP:127.0.0.1").certificate;
}

std::string TestKeyPath() {
    return MakeTestCertificate("DNS:localhost,IP:127.0.0.1").key;
}

int RefusedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        throw std::runtime_error("bind failed");
    }
    // The socket stays bound, never listening, until the process ends: a
    // connection to it is refused, and no other test can take the port in the
    // meantime, as it could once released.
    return ntohs(address.sin_port);
}
