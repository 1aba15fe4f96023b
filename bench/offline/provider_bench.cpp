// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Time to the first and to a repeated stroke picture, and the provider's
// memory after serving many characters, against the real executable.
#include "offline/unicode.h"
#include "provider_process.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <random>
#include <thread>

namespace {

ProviderProcess* gProvider = nullptr;
std::vector<std::string> gCodes;  // stroke codes with data, shuffled
std::atomic<size_t> gNext{0};

// Stroke codes of every common Han character in the installed data.
std::vector<std::string> CodesWithData() {
    std::vector<std::string> codes;
    for (const auto& entry :
         std::filesystem::directory_iterator(InstalledDataFolder() / "strokes")) {
        const auto stem = DecodeUtf8(entry.path().stem().string());
        if (entry.path().extension() == ".json" && stem && stem->size() == 1 &&
            IsCommonHan((*stem)[0])) {
            char code[8];
            std::snprintf(code, sizeof code, "%04x", static_cast<unsigned>((*stem)[0]));
            codes.push_back(code);
        }
    }
    std::sort(codes.begin(), codes.end());
    std::shuffle(codes.begin(), codes.end(), std::mt19937(1234));
    return codes;
}

size_t Discard(char*, size_t size, size_t count, void* bytes) {
    *static_cast<size_t*>(bytes) += size * count;
    return size * count;
}

// One keep-alive connection, as a client that asks again and again.
class Client {
public:
    Client() : curl_(curl_easy_init()) {
        curl_easy_setopt(curl_, CURLOPT_PROXY, "");
        curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, Discard);
        curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &bytes_);
        curl_easy_setopt(curl_, CURLOPT_CAINFO, (gProvider->StateFolder() / "cert.pem").c_str());
    }
    ~Client() { curl_easy_cleanup(curl_); }
    // Returns the status of a GET of `url`.
    long Get(const std::string& url) {
        bytes_ = 0;
        long status = 0;
        curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
        if (curl_easy_perform(curl_) == CURLE_OK)
            curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
        return status;
    }
    size_t Bytes() const { return bytes_; }

private:
    CURL* curl_;
    size_t bytes_ = 0;
};

std::string Http() {
    return "http://127.0.0.1:" + std::to_string(gProvider->HttpPort());
}
std::string Https() {
    return "https://127.0.0.1:" + std::to_string(gProvider->HttpsPort());
}
std::string AnimationUrl(const std::string& code) {
    return Http() + "/assets/bishun/animation/" + code + "-bishun.gif";
}
std::string DiagramUrl(const std::string& code) {
    return Http() + "/assets/bishun/stroke/" + code + "-fenbu.png";
}

std::string Escaped(const std::string& code) {
    const std::string utf8 =
        EncodeUtf8(std::u32string(1, static_cast<char32_t>(std::stoul(code, nullptr, 16))));
    std::string out;
    for (unsigned char c : utf8) {
        char part[4];
        std::snprintf(part, sizeof part, "%%%02X", c);
        out += part;
    }
    return out;
}

std::string FreshCode() {
    return gCodes[gNext++ % gCodes.size()];
}

void FirstRequest(benchmark::State& state, std::string (*url)(const std::string&)) {
    Client client;
    client.Get(url("4e00"));  // the connection is open before timing starts
    size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string u = url(FreshCode());
        state.ResumeTiming();
        if (client.Get(u) != 200) state.SkipWithError("no picture");
        bytes += client.Bytes();
    }
    state.counters["bytes"] =
        benchmark::Counter(static_cast<double>(bytes) / static_cast<double>(state.iterations()));
}

void RepeatedRequest(benchmark::State& state, std::string (*url)(const std::string&)) {
    Client client;
    const std::string u = url("4e2d");
    client.Get(u);
    for (auto _ : state)
        if (client.Get(u) != 200) state.SkipWithError("no picture");
}

void BM_FirstAnimation(benchmark::State& state) {
    FirstRequest(state, AnimationUrl);
}
void BM_RepeatedAnimation(benchmark::State& state) {
    RepeatedRequest(state, AnimationUrl);
}
void BM_FirstDiagram(benchmark::State& state) {
    FirstRequest(state, DiagramUrl);
}
void BM_RepeatedDiagram(benchmark::State& state) {
    RepeatedRequest(state, DiagramUrl);
}

long ProcessKilobytes(const char* field) {
    std::ifstream status("/proc/" + std::to_string(gProvider->Pid()) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
    return -1;
}

// Everything the program asks for, for 1000 characters not asked for before.
void BM_MemoryAfter1000Characters(benchmark::State& state) {
    for (auto _ : state) {
        std::atomic<size_t> failures{0};
        std::vector<std::thread> workers;
        std::atomic<int> left{1000};
        for (int t = 0; t < 4; ++t) {
            workers.emplace_back([&] {
                Client client;
                while (left-- > 0) {
                    const std::string code = FreshCode();
                    const std::string e = Escaped(code);
                    failures += client.Get(AnimationUrl(code)) != 200;
                    failures += client.Get(DiagramUrl(code)) != 200;
                    client.Get(Https() + "/s?wd=" + e + "&device=pc&from=home");
                    client.Get(Http() + "/text2audio?lan=zh&ie=UTF-8&text=" + e);
                }
            });
        }
        for (std::thread& w : workers) w.join();
        if (failures) state.SkipWithError("pictures missing");
    }
    state.counters["rss_MB"] = static_cast<double>(ProcessKilobytes("VmRSS:")) / 1024.0;
    state.counters["peak_rss_MB"] = static_cast<double>(ProcessKilobytes("VmHWM:")) / 1024.0;
}

BENCHMARK(BM_FirstAnimation)->Iterations(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepeatedAnimation)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FirstDiagram)->Iterations(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepeatedDiagram)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemoryAfter1000Characters)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (const std::string missing = MissingData(); !missing.empty()) {
        std::cerr << missing << "\n";
        return 1;
    }
    curl_global_init(CURL_GLOBAL_DEFAULT);
    ProviderProcess provider;
    if (!provider.Ok()) {
        std::cerr << "the provider did not start: " << provider.Stderr() << "\n";
        return 1;
    }
    gProvider = &provider;
    gCodes = CodesWithData();
    std::cout << "Goals: first picture < 100 ms, repeated < 2 ms (2000 us), rss_MB < 300 after "
                 "1000 characters\n";
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gProvider = nullptr;
    curl_global_cleanup();
    return 0;
}
