// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Runs the real lindqua-offline executable for a test, on ephemeral ports,
// over a private data folder that links to the installed open data.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The installed data folder: $LINDQUA_OFFLINE_DATA, else
// ${XDG_DATA_HOME:-$HOME/.local/share}/lindqua/offline.
std::filesystem::path InstalledDataFolder();

// "" when the installed data is complete, else what is missing.
std::string MissingData();

struct Fetched {
    long status = 0;  // 0: no answer
    std::string body;
    std::string contentType;
};

class ProviderProcess {
public:
    // Starts the provider over `dataFolder`, or over a private folder linked
    // to the installed data when none is given; Ok() tells whether it serves.
    explicit ProviderProcess(std::filesystem::path dataFolder = {});
    ~ProviderProcess();
    ProviderProcess(const ProviderProcess&) = delete;
    ProviderProcess& operator=(const ProviderProcess&) = delete;

    bool Ok() const { return httpPort_ > 0 && httpsPort_ > 0; }
    int HttpPort() const { return httpPort_; }
    int HttpsPort() const { return httpsPort_; }
    int Pid() const { return pid_; }
    const std::filesystem::path& DataFolder() const { return data_; }
    std::string Stderr() const;

    // GET of `target` sent exactly as given (no dot-segment removal).
    Fetched Get(const std::string& target) const;
    // GET over HTTPS, trusting only the provider's own certificate.
    Fetched GetHttps(const std::string& target, const std::string& host = "127.0.0.1") const;

    // Ends the provider with SIGTERM; returns its exit status (-1: killed or lost).
    int Stop();

private:
    std::filesystem::path data_;
    bool ownData_ = false;
    std::filesystem::path stderrFile_;
    int pid_ = -1;
    int httpPort_ = 0;
    int httpsPort_ = 0;
};

// Runs the provider to its end with `args` and a private data folder;
// returns its exit status and puts what it wrote to stderr into *errors.
int RunProviderToEnd(const std::vector<std::string>& args, std::string* errors);
