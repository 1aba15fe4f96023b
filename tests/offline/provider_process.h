// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Runs the real lindqua-offline executable for a test, in private folders of
// its own (runtime folder, state folder), over the database the build made,
// on its Unix sockets and on ephemeral TCP ports.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The folder of the open data the database was built from, as the build was
// configured (LINDQUA_OFFLINE_SOURCES). Not read from the environment: a
// $LINDQUA_OFFLINE_DATA set for the tests would reach the providers they start.
std::filesystem::path SourceDataFolder();

// The folder of the database the build made from them.
std::filesystem::path BuiltDataFolder();

// "" when the sources and the built database are in place, else what is missing.
std::string MissingData();

// The private folders of one user's providers, removed with the object.
class ProviderHome {
public:
    // With `dataFolder` empty, the folder of the built database.
    explicit ProviderHome(std::filesystem::path dataFolder = {});
    ~ProviderHome();
    ProviderHome(const ProviderHome&) = delete;
    ProviderHome& operator=(const ProviderHome&) = delete;

    const std::filesystem::path& Root() const { return root_; }
    // The value of XDG_RUNTIME_DIR, and the provider's folder in it.
    std::filesystem::path RuntimeDir() const { return root_ / "run"; }
    std::filesystem::path RuntimeFolder() const;
    // The value of XDG_STATE_HOME, and the provider's folder in it.
    std::filesystem::path StateHome() const { return root_ / "state"; }
    std::filesystem::path StateFolder() const;
    const std::filesystem::path& DataFolder() const { return data_; }
    std::filesystem::path HttpSocket() const;
    std::filesystem::path HttpsSocket() const;
    std::filesystem::path Certificate() const;
    // The whole environment of a provider (or program) of this home:
    // the test's own with XDG_RUNTIME_DIR and XDG_STATE_HOME set here.
    std::map<std::string, std::string> Environment() const;

private:
    std::filesystem::path root_;
    std::filesystem::path data_;
};

struct Fetched {
    long status = 0;  // 0: no answer
    std::string body;
    std::string contentType;
};

// GET of `target` over the Unix socket at `socket`, sent exactly as given
// (no dot-segment removal); over HTTPS trusting only `caFile`.
Fetched FetchOverSocket(const std::filesystem::path& socket, bool https, const std::string& target,
                        const std::filesystem::path& caFile = {},
                        const std::string& host = "127.0.0.1");

// Starts the provider; its stdout goes to *stdoutFd (a pipe's reading end)
// when given, its stderr to `stderrFile`. `environment` replaces the test's.
// `program` is the built provider when empty (or what starts it: a shell,
// setpriv); `passed` are descriptors it gets at 3, 4, ..., as systemd passes
// sockets.
pid_t SpawnProvider(const std::vector<std::string>& args,
                    const std::map<std::string, std::string>& environment,
                    const std::filesystem::path& stderrFile, int* stdoutFd = nullptr,
                    const std::string& program = {}, const std::vector<int>& passed = {});

// Waits for the child to end; one still running after `limit` seconds is
// killed. Its exit status, -1 when it did not exit normally, -2 when killed.
int WaitOrKill(pid_t pid, int limitSeconds);

class ProviderProcess {
public:
    // Starts the provider in a home of its own, over `dataFolder` or the
    // built database; Ok() tells whether it serves.
    explicit ProviderProcess(std::filesystem::path dataFolder = {});
    // Starts the provider of `home` with these arguments (--data is added);
    // with `tcp`, also on ephemeral ports. `program` is the built provider
    // when empty.
    ProviderProcess(const ProviderHome& home, std::vector<std::string> args, bool tcp = true,
                    std::string program = {});
    ~ProviderProcess();
    ProviderProcess(const ProviderProcess&) = delete;
    ProviderProcess& operator=(const ProviderProcess&) = delete;

    // Whether it said that it serves (on its sockets, and ports when asked).
    bool Ok() const { return serving_; }
    int HttpPort() const { return httpPort_; }
    int HttpsPort() const { return httpsPort_; }
    int Pid() const { return pid_; }
    const ProviderHome& Home() const { return *home_; }
    const std::filesystem::path& DataFolder() const { return home_->DataFolder(); }
    std::filesystem::path StateFolder() const { return home_->StateFolder(); }
    std::string Stderr() const;

    // GET of `target` over the provider's HTTP socket, sent exactly as given.
    Fetched Get(const std::string& target) const;
    // GET over its HTTPS socket, trusting only the provider's own certificate.
    Fetched GetHttps(const std::string& target, const std::string& host = "127.0.0.1") const;
    // The same over its TCP ports.
    Fetched GetTcp(const std::string& target) const;
    Fetched GetHttpsTcp(const std::string& target, const std::string& host = "127.0.0.1") const;

    // Whether it has not ended yet.
    bool Running();
    // Ends the provider with SIGTERM; returns its exit status (-1: killed or lost).
    int Stop();
    // Waits up to `limitSeconds` for it to end by itself; its exit status,
    // -2 when it was still running (then it is killed).
    int WaitForExit(int limitSeconds);

private:
    void Start(std::vector<std::string> args, const std::string& program = {});

    std::unique_ptr<ProviderHome> ownHome_;
    const ProviderHome* home_ = nullptr;
    std::filesystem::path stderrFile_;
    int pid_ = -1;
    bool serving_ = false;
    int httpPort_ = 0;
    int httpsPort_ = 0;
};

// Runs the provider of a fresh home to its end with `args`; returns its exit
// status and puts what it wrote to stderr into *errors.
int RunProviderToEnd(const std::vector<std::string>& args, std::string* errors);
// The same in `home`, with the variables of `env` ("NAME=value"; "NAME="
// unsets) and `program` (the built provider when empty).
int RunProviderToEnd(const ProviderHome& home, const std::vector<std::string>& args,
                     std::string* errors, const std::vector<std::string>& env = {},
                     const std::string& program = {});
// A fresh home, with `env` and `program` as above.
int RunProviderToEnd(const std::vector<std::string>& args, std::string* errors,
                     const std::vector<std::string>& env, const std::string& program = {});
