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

// A data folder of the test's own: the installed data linked in, and room
// for a certificate made by this run.
std::filesystem::path PrivateDataFolder() {
    const std::filesystem::path folder = MakeTempFolder();
    const std::filesystem::path installed = InstalledDataFolder();
    std::error_code ec;
    for (const char* part : {"strokes", "cedict"})
        if (std::filesystem::exists(installed / part))
            std::filesystem::create_directory_symlink(installed / part, folder / part, ec);
    return folder;
}

pid_t Spawn(const std::vector<std::string>& args, int stdoutFd,
            const std::filesystem::path& errFile) {
    std::vector<char*> argv;
    std::string program = LINDQUA_OFFLINE_EXECUTABLE;
    argv.push_back(program.data());
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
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
    // A provider answers words and speech only once its dictionary is loaded,
    // about 8 s of work under the sanitizers, which every test process pays;
    // eight of them on a loaded two-core machine take minutes.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 240L);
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

std::string MissingData() {
    const std::filesystem::path d = InstalledDataFolder();
    for (const auto& file :
         {d / "strokes" / "中.json", d / "strokes" / "ARPHICPL.TXT", d / "cedict" / "cedict_ts.u8"})
        if (!std::filesystem::is_regular_file(file))
            return "the offline data is missing (" + file.string() +
                   "); scripts/setup fetches it with scripts/fetch-data";
    return {};
}

ProviderProcess::ProviderProcess(std::filesystem::path dataFolder) {
    ownData_ = dataFolder.empty();
    data_ = ownData_ ? PrivateDataFolder() : std::move(dataFolder);
    stderrFile_ = data_ / "stderr.txt";
    const std::vector<std::string> args = {"--http-port", "0",      "--https-port",
                                           "0",           "--data", data_.string()};
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return;
    pid_ = Spawn(args, pipeFds[1], stderrFile_);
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
    if (ownData_ && !data_.empty()) std::filesystem::remove_all(data_, ec);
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
    return Fetch("https://" + host + ":" + port + target, data_ / "cert.pem", resolve);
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

int RunProviderToEnd(const std::vector<std::string>& args, std::string* errors) {
    const std::filesystem::path data = PrivateDataFolder();
    const std::filesystem::path errFile = data / "stderr.txt";
    std::vector<std::string> all = {"--data", data.string()};
    all.insert(all.end(), args.begin(), args.end());
    const pid_t pid = Spawn(all, -1, errFile);
    // A provider that did not stop by itself is ended: -2. Generous, for a
    // sanitizer build on a loaded machine.
    const int status = WaitOrKill(pid, std::chrono::seconds(120));
    if (errors) *errors = ReadAll(errFile);
    std::error_code ec;
    std::filesystem::remove_all(data, ec);
    return status;
}
