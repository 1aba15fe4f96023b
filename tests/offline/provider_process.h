// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Runs the real lindqua-offline executable for a test, on ephemeral ports,
// over the database the build made, with a private data home for its certificate.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The folder of the downloaded sources: $LINDQUA_OFFLINE_DATA, else
// ${XDG_DATA_HOME:-$HOME/.local/share}/lindqua/offline.
std::filesystem::path InstalledDataFolder();

// The folder of the database the build made from them.
std::filesystem::path BuiltDataFolder();

// "" when the sources and the built database are in place, else what is missing.
std::string MissingData();

struct Fetched {
    long status = 0;  // 0: no answer
    std::string body;
    std::string contentType;
};

class ProviderProcess {
public:
    // Starts `program` (the built provider when empty) over the database in
    // `dataFolder` (the built one when empty), with `home` as its data home
    // (a private folder, removed at the end, when empty); Ok() tells
    // whether it serves.
    explicit ProviderProcess(std::filesystem::path dataFolder = {}, std::filesystem::path home = {},
                             std::string program = {});
    ~ProviderProcess();
    ProviderProcess(const ProviderProcess&) = delete;
    ProviderProcess& operator=(const ProviderProcess&) = delete;

    bool Ok() const { return httpPort_ > 0 && httpsPort_ > 0; }
    int HttpPort() const { return httpPort_; }
    int HttpsPort() const { return httpsPort_; }
    int Pid() const { return pid_; }
    const std::filesystem::path& DataFolder() const { return data_; }
    // The certificate the provider made in its private data home.
    std::filesystem::path CertificateFile() const;
    std::string Stderr() const;

    // GET of `target` sent exactly as given (no dot-segment removal).
    Fetched Get(const std::string& target) const;
    // GET over HTTPS, trusting only the provider's own certificate.
    Fetched GetHttps(const std::string& target, const std::string& host = "127.0.0.1") const;

    // Ends the provider with SIGTERM; returns its exit status (-1: killed or lost).
    int Stop();

private:
    std::filesystem::path data_;
    std::filesystem::path home_;  // $XDG_DATA_HOME
    bool ownHome_ = false;
    std::filesystem::path stderrFile_;
    int pid_ = -1;
    int httpPort_ = 0;
    int httpsPort_ = 0;
};

// Runs `program` (the provider by default) to its end with `args`, a private
// data home and the variables of `env` ("NAME=value"; "NAME=" unsets);
// returns its exit status and puts what it wrote to stderr into *errors.
int RunProviderToEnd(const std::vector<std::string>& args, std::string* errors,
                     const std::vector<std::string>& env = {}, std::string program = {});
