// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Memory and click time of repeated read-alouds of one cached clip, each
// played under a fresh alias as "朗读" does: a short spoken clip, 5 MB at
// 8 kbps (80 minutes) and one second of sound inside 50 MB of ID3 padding.
// Every clip is measured in a process of its own, on SDL's disk driver.
//   media_memory_bench [CLICKS]   (20 unless given)
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "speech/media.h"
#include "support/files.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A field of /proc/self/status in KiB (VmRSS, VmHWM).
long StatusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + std::string(field).size() + 1);
    return -1;
}

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// One clip, clicks times: RSS after the first and after the last click (a
// moment later, while the clips play), the peak, the first click (which opens
// the audio output), the longest of the others, and what opening the file and
// reading its first 64 KiB costs.
int Child(const std::string& clip, int clicks) {
    std::vector<double> times;
    long afterOne = 0;
    for (int i = 0; i < clicks; ++i) {
        const auto start = Clock::now();
        if (!MciPlayFile(clip, RandomAlias(10))) return 1;
        times.push_back(MillisecondsSince(start));
        if (i == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            afterOne = StatusKiB("VmRSS:");
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const long afterAll = StatusKiB("VmRSS:");
    const auto start = Clock::now();
    std::vector<char> block(1 << 16);
    const int fd = open(clip.c_str(), O_RDONLY);
    if (fd < 0 || read(fd, block.data(), block.size()) <= 0) return 1;
    close(fd);
    const double openRead = MillisecondsSince(start);
    std::printf(
        "%ld %ld %ld %.2f %.2f %.3f\n", afterOne, afterAll, StatusKiB("VmHWM:"), times.front(),
        times.size() > 1 ? *std::max_element(times.begin() + 1, times.end()) : 0.0, openRead);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "child") return Child(argv[2], std::atoi(argv[3]));
    const int clicks = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;

    const fs::path work = fs::temp_directory_path() / ("lindqua-bench-" + std::to_string(getpid()));
    fs::create_directories(work);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    const std::string w = work.string();
    const std::string spoken = w + "/spoken.mp3", low = w + "/low.mp3",
                      lowLong = w + "/low-5mb.mp3", second = w + "/second.mp3",
                      padded = w + "/padded-50mb.mp3";
    if (RunProcess({"espeak-ng", "-v", "cmn", "-w", w + "/spoken.wav", "中文"}).status != 0 ||
        RunProcess({"lame", "--quiet", w + "/spoken.wav", spoken}).status != 0 ||
        RunProcess({"sox", "-n", "-r", "8000", "-c", "1", "-b", "16", w + "/low.wav", "synth", "10",
                    "sine", "500", "vol", "0.3"})
                .status != 0 ||
        RunProcess({"lame", "--quiet", "--cbr", "-b", "8", w + "/low.wav", low}).status != 0 ||
        RunProcess({"sox", "-n", "-r", "22050", "-c", "1", "-b", "16", w + "/second.wav", "synth",
                    "1", "sine", "440", "vol", "0.3"})
                .status != 0 ||
        RunProcess({"lame", "--quiet", w + "/second.wav", second}).status != 0) {
        std::fprintf(stderr, "needs espeak-ng, sox and lame\n");
        return 1;
    }
    {
        // Frames of a CBR clip put end to end are a longer clip.
        const std::string piece = ReadFile(low);
        std::ofstream out(lowLong, std::ios::binary);
        while (size_t(out.tellp()) < (5u << 20)) out << piece;
    }
    {
        std::string tag = "ID3";
        tag += std::string("\x03\x00\x00", 3);
        const uint32_t size = 25u << 20;
        for (int shift : {21, 14, 7, 0}) tag += char((size >> shift) & 0x7F);
        tag += std::string(size, '\0');
        std::ofstream out(padded, std::ios::binary);
        out << tag << ReadFile(second) << tag;
    }

    std::printf("%d clicks on one cached clip, each a new device (RSS in MiB, times in ms)\n",
                clicks);
    std::printf("%-34s %9s %9s %8s %8s %10s %10s %10s\n", "clip", "after 1", "after N", "growth",
                "peak", "1st click", "max later", "open+read");
    bool met = true;
    const std::pair<const char*, std::string> clips[] = {
        {"spoken 中文 (2.6 s)", spoken},
        {"5 MB at 8 kbps (80 min)", lowLong},
        {"1 s inside 50 MB of ID3 padding", padded}};
    for (const auto& [name, clip] : clips) {
        const Finished run = RunProcess({"/proc/self/exe", "child", clip, std::to_string(clicks)});
        if (run.status != 0) {
            std::printf("%-34s failed\n", name);
            met = false;
            continue;
        }
        long one = 0, all = 0, peak = 0;
        double first = 0, longest = 0, openRead = 0;
        std::sscanf(run.out.c_str(), "%ld %ld %ld %lf %lf %lf", &one, &all, &peak, &first, &longest,
                    &openRead);
        const double growth = (all - one) / 1024.0;
        met = met && growth <= 4;
        std::printf("%-34s %9.1f %9.1f %8.1f %8.1f %10.2f %10.2f %10.3f\n", name, one / 1024.0,
                    all / 1024.0, growth, peak / 1024.0, first, longest, openRead);
    }
    std::printf("goal: growth from 1 to %d clicks within 4 MiB for every clip: %s\n", clicks,
                met ? "met" : "NOT met");
    std::error_code ignored;
    fs::remove_all(work, ignored);
    return 0;
}
