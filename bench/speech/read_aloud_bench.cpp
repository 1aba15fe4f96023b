// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Time from the call to the first non-silent sample that SDL's disk driver
// writes: SpeakText on a cached clip against a bare SDL2_mixer program that
// loads and plays the same file. Warm: the audio device is already open (every
// click but the first); cold: a new process, the device opened by the call.
#include <SDL.h>
#include <SDL_mixer.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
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

#include "speech/folders.h"
#include "speech/media_control.h"
#include "speech/speak_text.h"
#include "speech/write_file.h"
#include "text/digest.h"
#include "text/primitives.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
const Text kZhong = "\xD6\xD0";  // 中 in GBK
constexpr int kLoud = 256;       // a sample above this is sound

int Run(std::vector<std::string> argv, std::string* output = nullptr) {
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, size_t(n));
    close(pipeFds[0]);
    if (spawned != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    if (output) *output = out;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Watches the disk audio file from its current end for the first loud sample.
class SoundWatch {
public:
    explicit SoundWatch(const std::string& file) : file_(file) {
        int fd = open(file_.c_str(), O_RDONLY);
        if (fd >= 0) {
            offset_ = lseek(fd, 0, SEEK_END);
            close(fd);
        }
    }
    // Microseconds from start to the first loud sample written; -1 after 5 s.
    double Until(Clock::time_point start) {
        int fd = -1;
        std::vector<unsigned char> block(1 << 16);
        while (Clock::now() - start < std::chrono::seconds(5)) {
            if (fd < 0) fd = open(file_.c_str(), O_RDONLY);
            ssize_t n = fd < 0 ? 0 : pread(fd, block.data(), block.size(), offset_);
            if (n > 0) {
                auto seen = Clock::now();
                size_t whole = size_t(n) & ~size_t(1);
                for (size_t i = 0; i < whole; i += 2) {
                    int sample = int16_t(uint16_t(block[i] | block[i + 1] << 8));
                    if (std::abs(sample) > kLoud) {
                        close(fd);
                        return std::chrono::duration<double, std::micro>(seen - start).count();
                    }
                }
                offset_ += off_t(whole);
            } else {
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
        }
        if (fd >= 0) close(fd);
        return -1;
    }

private:
    std::string file_;
    off_t offset_ = 0;
};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

bool OpenBareDevice() {
    return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0 && (Mix_Init(MIX_INIT_MP3), true) &&
           Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) == 0;
}

double MicrosSince(Clock::time_point start) {
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// One bare playback on the open device; the chunk is released afterwards.
// *callMicros: until load and play have returned.
double BarePlay(const std::string& clip, const std::string& audioFile, Clock::time_point start,
                double* callMicros = nullptr) {
    SoundWatch watch(audioFile);
    Mix_Chunk* chunk = Mix_LoadWAV(clip.c_str());
    if (!chunk || Mix_PlayChannel(-1, chunk, 0) < 0) return -1;
    if (callMicros) *callMicros = MicrosSince(start);
    double micros = watch.Until(start);
    Mix_HaltChannel(-1);
    Mix_FreeChunk(chunk);
    return micros;
}

int Child(const std::string& mode, const std::string& clip) {
    const std::string audioFile = std::getenv("SDL_DISKAUDIOFILE");
    SoundWatch watch(audioFile);
    auto start = Clock::now();
    double micros = -1;
    if (mode == "cold-ours") {
        SpeakText(kZhong);
        micros = watch.Until(start);
    } else if (mode == "cold-bare") {
        if (!OpenBareDevice()) return 1;
        micros = BarePlay(clip, audioFile, start);
    }
    std::printf("%.0f\n", micros);
    return micros < 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3) return Child(argv[1], argv[2]);

    std::filesystem::path work =
        std::filesystem::temp_directory_path() / ("lindqua-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(work);
    setenv("TMPDIR", work.c_str(), 1);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    const std::string audioFile = (work / "warm.raw").string();
    setenv("SDL_DISKAUDIOFILE", audioFile.c_str(), 1);

    const std::string wav = (work / "zh.wav").string(), clip = (work / "zh.mp3").string();
    if (Run({"espeak-ng", "-v", "cmn", "-w", wav, "中"}) != 0 ||
        Run({"lame", "--quiet", wav, clip}) != 0) {
        std::fprintf(stderr, "needs espeak-ng and lame\n");
        return 1;
    }
    std::ifstream in(clip, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), {});
    const Text cached = TempFolderPath() + Md5Hex(TextToBytes(kZhong)) + ".mp3";
    if (!WriteFileAtomic(cached, Bytes(data.begin(), data.end()))) return 1;

    constexpr int kWarmRounds = 30, kColdRounds = 12;
    std::vector<double> ours, bare, coldOurs, coldBare, oursCall, bareCall;

    // The first call opens the device; from then on both routes share it.
    SpeakText(kZhong);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    MediaCommand("close all");
    for (int round = 0; round < kWarmRounds; ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
        {
            SoundWatch watch(audioFile);
            auto start = Clock::now();
            SpeakText(kZhong);
            oursCall.push_back(MicrosSince(start));
            ours.push_back(watch.Until(start));
            MediaCommand("close all");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
        double call = 0;
        bare.push_back(BarePlay(clip, audioFile, Clock::now(), &call));
        bareCall.push_back(call);
    }

    const std::string self = "/proc/self/exe";
    for (int round = 0; round < kColdRounds; ++round) {
        for (const char* mode : {"cold-ours", "cold-bare"}) {
            const std::string file =
                (work / (std::string(mode) + std::to_string(round) + ".raw")).string();
            setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
            std::string out;
            if (Run({self, mode, clip}, &out) != 0) {
                std::fprintf(stderr, "%s run failed\n", mode);
                return 1;
            }
            (std::string(mode) == "cold-ours" ? coldOurs : coldBare)
                .push_back(std::atof(out.c_str()));
            std::filesystem::remove(file);
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(work, ignored);

    const double warmRatio = Median(ours) / Median(bare),
                 coldRatio = Median(coldOurs) / Median(coldBare);
    std::printf("cached read-aloud, call to first sound written (median, microseconds)\n");
    std::printf(
        "  warm device: SpeakText %8.0f   bare SDL2_mixer %8.0f   ratio %.2f  (%d rounds)\n",
        Median(ours), Median(bare), warmRatio, kWarmRounds);
    std::printf(
        "  cold process: SpeakText %7.0f   bare SDL2_mixer %8.0f   ratio %.2f  (%d rounds)\n",
        Median(coldOurs), Median(coldBare), coldRatio, kColdRounds);
    std::printf("  the call itself (warm): SpeakText %6.0f   Mix_LoadWAV + Mix_PlayChannel %6.0f\n",
                Median(oursCall), Median(bareCall));
    std::printf("goal: ratio <= 1.20: %s\n",
                warmRatio <= 1.2 && coldRatio <= 1.2 ? "met" : "NOT met");
    return 0;
}
