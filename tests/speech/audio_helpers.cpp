// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "audio_helpers.h"
#include "support/process.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

std::vector<size_t> Mp3FrameStarts(const std::string& clip) {
    static const int kBitrates[2][15] = {
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},       // MPEG 2 and 2.5
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}};  // MPEG 1
    static const int kRates[4][3] = {
        {11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};
    std::vector<size_t> starts;
    size_t pos = 0;
    auto byte = [&clip](size_t i) { return (unsigned char)clip[i]; };
    if (clip.size() >= 10 && clip.compare(0, 3, "ID3") == 0)
        pos = 10 + (size_t(byte(6)) << 21 | size_t(byte(7)) << 14 | size_t(byte(8)) << 7 | byte(9));
    while (pos + 4 <= clip.size() && byte(pos) == 0xFF && (byte(pos + 1) & 0xE6) == 0xE2) {
        const int version = (byte(pos + 1) >> 3) & 3, rateIndex = (byte(pos + 2) >> 2) & 3;
        const int bitrate = kBitrates[version == 3][byte(pos + 2) >> 4];
        if (version == 1 || rateIndex == 3 || bitrate == 0) break;
        starts.push_back(pos);
        pos += size_t((version == 3 ? 144 : 72) * bitrate * 1000 / kRates[version][rateIndex] +
                      ((byte(pos + 2) >> 1) & 1));
    }
    return starts;
}

namespace {
struct FolderCleanup {
    std::vector<std::string> folders;
    ~FolderCleanup() {
        std::error_code ignored;
        for (const std::string& f : folders) std::filesystem::remove_all(f, ignored);
    }
};
FolderCleanup cleanup;

std::string ConvertToMp3(const std::string& wav, const std::string& mp3) {
    if (RunProcess({"lame", "--quiet", wav, mp3}).status != 0) return {};
    return mp3;
}
}  // namespace

std::string MakeTempFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/lindqua-test-XXXXXX";
    if (!mkdtemp(pattern.data())) return {};
    cleanup.folders.push_back(pattern);
    return pattern;
}

std::string MakeToneMp3(const std::string& folder, const std::string& name, double seconds,
                        double frequency, double volume) {
    const std::string wav = folder + "/" + name + ".wav";
    if (RunProcess({"sox", "-n", "-r", "22050", "-c", "1", "-b", "16", wav, "synth",
                    std::to_string(seconds), "sine", std::to_string(frequency), "vol",
                    std::to_string(volume)})
            .status != 0)
        return {};
    return ConvertToMp3(wav, folder + "/" + name + ".mp3");
}

std::string MakeSpokenMp3(const std::string& folder, const std::string& name,
                          const std::string& utf8) {
    const std::string wav = folder + "/" + name + ".wav";
    if (RunProcess({"espeak-ng", "-v", "cmn", "-w", wav, utf8}).status != 0) return {};
    return ConvertToMp3(wav, folder + "/" + name + ".mp3");
}

const std::string& UseDiskAudio() {
    static const std::string file = [] {
        std::string path = MakeTempFolder() + "/audio.raw";
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
        return path;
    }();
    return file;
}

size_t AudioBytesWritten(const std::string& audioFile) {
    struct stat st {};
    return stat(audioFile.c_str(), &st) == 0 ? size_t(st.st_size) : 0;
}

int AudioPeakSince(size_t offset, const std::string& audioFile) {
    std::ifstream file(audioFile, std::ios::binary);
    file.seekg(std::streamoff(offset));
    int peak = 0;
    std::vector<char> block(1 << 16);
    while (file.read(block.data(), std::streamsize(block.size())) || file.gcount() > 0) {
        size_t n = size_t(file.gcount()) / 2;
        for (size_t i = 0; i < n; ++i) {
            int sample = int16_t(uint16_t((unsigned char)block[2 * i]) |
                                 uint16_t((unsigned char)block[2 * i + 1]) << 8);
            peak = std::max(peak, std::abs(sample));
        }
        if (!file) break;
    }
    return peak;
}

size_t SoundingBytesSince(size_t offset, int silence, const std::string& audioFile) {
    constexpr size_t kStretch = kAudioBytesPerSecond / 100;
    std::ifstream file(audioFile, std::ios::binary);
    file.seekg(std::streamoff(offset / 4 * 4));
    std::vector<char> block(kStretch);
    size_t sounding = 0;
    while (file.read(block.data(), std::streamsize(block.size()))) {
        for (size_t i = 0; i + 1 < block.size(); i += 2) {
            const int sample = int16_t(uint16_t((unsigned char)block[i]) |
                                       uint16_t((unsigned char)block[i + 1]) << 8);
            if (std::abs(sample) > silence) {
                sounding += kStretch;
                break;
            }
        }
    }
    return sounding;
}

bool WaitUntil(const std::function<bool()>& done) {
    // Generous: a sanitizer build on a loaded two-core machine is slow, and a
    // passing wait ends as soon as its condition holds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

bool WaitForAudioBytes(size_t offset, size_t bytes, const std::string& audioFile) {
    return WaitUntil([&] { return AudioBytesWritten(audioFile) >= offset + bytes; });
}

bool WaitForSound(size_t offset, int silence, const std::string& audioFile) {
    return WaitUntil([&] { return AudioPeakSince(offset, audioFile) > silence; });
}

bool WaitForQuiet(size_t span, int silence, const std::string& audioFile) {
    return WaitUntil([&] {
        // Whole frames only, or the samples would be read off by a byte.
        const size_t written = AudioBytesWritten(audioFile) / 4 * 4;
        return written >= span && AudioPeakSince(written - span / 4 * 4, audioFile) <= silence;
    });
}
