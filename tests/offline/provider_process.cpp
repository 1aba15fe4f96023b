// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "provider_process.h"

#include <curl/curl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>

extern char** environ;

namespace {

std::filesystem::path MakeTempFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/lindqua-offline-test.XXXXXX";
    if (!mkdtemp(pattern.data())) return {};
    return pattern;
}

// The environment of this process with `changes` ("NAME=value", or "NAME="
// to leave NAME out) applied.
std::vector<std::string> ChangedEnvironment(const std::vector<std::string>& changes) {
    std::vector<std::string> out;
    auto name = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const std::string& c : changes) replaced = replaced || name(c) == name(entry);
        if (!replaced) out.push_back(entry);
    }
    // A later change of a name wins over an earlier one.
    for (size_t i = 0; i < changes.size(); ++i) {
        bool later = false;
        for (size_t j = i + 1; j < changes.size(); ++j)
            later = later || name(changes[j]) == name(changes[i]);
        if (!later && changes[i].size() > name(changes[i]).size() + 1) out.push_back(changes[i]);
    }
    return out;
}

pid_t Spawn(const std::string& program, const std::vector<std::string>& args, int stdoutFd,
            const std::filesystem::path& errFile, const std::vector<std::string>& env) {
    std::vector<char*> argv;
    std::string path = program;
    argv.push_back(path.data());
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = ChangedEnvironment(env);
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

size_t Collect(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

Fetched Fetch(const std::string& url, const std::filesystem::path& caFile,
              const std::string& resolve) {
    Fetched result;
    CURL* curl = curl_easy_init();
    if (!curl) return result;
    curl_slist* hosts = nullptr;
    if (!resolve.empty()) hosts = curl_slist_append(hosts, resolve.c_str());
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    // Ample for a sanitizer build on a loaded machine that makes a clip.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 120L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &result.body);
    if (hosts) curl_easy_setopt(curl, CURLOPT_RESOLVE, hosts);
    if (!caFile.empty()) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
        curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
    }
    if (curl_easy_perform(curl) == CURLE_OK) {
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
        char* type = nullptr;
        curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type);
        if (type) result.contentType = type;
    } else {
        result.body.clear();
    }
    curl_slist_free_all(hosts);
    curl_easy_cleanup(curl);
    return result;
}

// Waits for the child to end; one that is still running after `limit` is
// killed. Gives its exit status, -1 when it did not exit normally, -2 when killed.
int WaitOrKill(pid_t pid, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (pid > 0) {
        int raw = 0;
        const pid_t done = waitpid(pid, &raw, WNOHANG);
        if (done == pid) return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        if (done < 0) return -1;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &raw, 0);
            return -2;
        }
        usleep(20000);
    }
    return -1;
}

}  // namespace

std::filesystem::path InstalledDataFolder() {
    if (const char* data = std::getenv("LINDQUA_OFFLINE_DATA"); data && *data) return data;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/')
        return std::filesystem::path(xdg) / "lindqua" / "offline";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home ? home : "") / ".local" / "share" / "lindqua" / "offline";
}

std::filesystem::path BuiltDataFolder() {
    return LINDQUA_OFFLINE_DATABASE_FOLDER;
}

std::string MissingData() {
    const std::filesystem::path d = InstalledDataFolder();
    for (const auto& file :
         {d / "strokes" / "中.json", d / "strokes" / "ARPHICPL.TXT", d / "cedict" / "cedict_ts.u8"})
        if (!std::filesystem::is_regular_file(file))
            return "the offline data is missing (" + file.string() +
                   "); scripts/setup fetches it with scripts/fetch-data";
    const std::filesystem::path db = BuiltDataFolder() / "lindqua-offline.db";
    if (!std::filesystem::is_regular_file(db))
        return "the build made no " + db.string() + " (were the sources fetched at configure?)";
    return {};
}

ProviderProcess::ProviderProcess(std::filesystem::path dataFolder, std::filesystem::path home,
                                 std::string program) {
    data_ = dataFolder.empty() ? BuiltDataFolder() : std::move(dataFolder);
    ownHome_ = home.empty();
    home_ = ownHome_ ? MakeTempFolder() : std::move(home);
    stderrFile_ = home_ / "stderr.txt";
    const std::vector<std::string> args = {"--http-port", "0",      "--https-port",
                                           "0",           "--data", data_.string()};
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return;
    pid_ = Spawn(program.empty() ? LINDQUA_OFFLINE_EXECUTABLE : program, args, pipeFds[1],
                 stderrFile_, {"XDG_DATA_HOME=" + home_.string()});
    close(pipeFds[1]);
    // The provider names its ports on one line once it serves.
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (pid_ > 0 && out.find('\n') == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        pollfd p{pipeFds[0], POLLIN, 0};
        if (poll(&p, 1, 200) <= 0) continue;
        char buf[256];
        const ssize_t n = read(pipeFds[0], buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    close(pipeFds[0]);
    std::smatch m;
    static const std::regex line(
        R"(serving http://127\.0\.0\.1:(\d+) and https://127\.0\.0\.1:(\d+))");
    if (std::regex_search(out, m, line)) {
        httpPort_ = std::stoi(m[1]);
        httpsPort_ = std::stoi(m[2]);
    }
}

ProviderProcess::~ProviderProcess() {
    Stop();
    std::error_code ec;
    if (ownHome_ && !home_.empty()) std::filesystem::remove_all(home_, ec);
}

std::filesystem::path ProviderProcess::CertificateFile() const {
    return home_ / "lindqua" / "offline" / "cert.pem";
}

std::string ProviderProcess::Stderr() const {
    return ReadAll(stderrFile_);
}

Fetched ProviderProcess::Get(const std::string& target) const {
    return Fetch("http://127.0.0.1:" + std::to_string(httpPort_) + target, {}, {});
}

Fetched ProviderProcess::GetHttps(const std::string& target, const std::string& host) const {
    const std::string port = std::to_string(httpsPort_);
    // Names other than the address are pinned to it, so the test never asks a resolver.
    const std::string resolve =
        host == "127.0.0.1" ? std::string() : host + ":" + port + ":127.0.0.1";
    return Fetch("https://" + host + ":" + port + target, CertificateFile(), resolve);
}

int ProviderProcess::Stop() {
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
    // Ample for the sanitizers' leak check on the way out; one that hangs
    // is killed, so no provider outlives its test.
    const int status = WaitOrKill(pid_, std::chrono::seconds(120));
    pid_ = -1;
    return status == -2 ? -1 : status;
}

int RunProviderToEnd(const std::vector<std::string>& args, std::string* errors,
                     const std::vector<std::string>& env, std::string program) {
    const std::filesystem::path home = MakeTempFolder();
    const std::filesystem::path errFile = home / "stderr.txt";
    std::vector<std::string> all;
    if (std::find(args.begin(), args.end(), "--data") == args.end())
        all = {"--data", BuiltDataFolder().string()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<std::string> changes = {"XDG_DATA_HOME=" + home.string()};
    changes.insert(changes.end(), env.begin(), env.end());
    const pid_t pid =
        Spawn(program.empty() ? LINDQUA_OFFLINE_EXECUTABLE : program, all, -1, errFile, changes);
    // A provider that did not stop by itself is ended: -2. Generous, for a
    // sanitizer build on a loaded machine.
    const int status = WaitOrKill(pid, std::chrono::seconds(120));
    if (errors) *errors = ReadAll(errFile);
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    return status;
}
