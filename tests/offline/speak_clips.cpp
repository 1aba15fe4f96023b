// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Renders syllables through the provider's voice, for measuring them:
//   speak_clips FOLDER SYLLABLE...
// writes FOLDER/SYLLABLE.mp3 (what the provider serves) and FOLDER/SYLLABLE.wav
// (that clip decoded), then prints how long the voice took.
#include "clip_audio.h"
#include "offline/voice/synthesis.h"

#include <chrono>
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FOLDER SYLLABLE...\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    int failures = 0;
    std::chrono::steady_clock::duration spent{};
    for (int i = 2; i < argc; ++i) {
        const std::string syllable = argv[i];
        const auto start = std::chrono::steady_clock::now();
        const Bytes mp3 = SpeakPinyin(syllable);
        spent += std::chrono::steady_clock::now() - start;
        const std::string base = folder + "/" + syllable;
        if (mp3.empty() || !WriteBytes(base + ".mp3", mp3) ||
            !WriteWav(base + ".wav", DecodeMp3(mp3))) {
            std::fprintf(stderr, "speak_clips: no clip for %s\n", syllable.c_str());
            ++failures;
        }
    }
    ShutDownSpeech();
    std::printf("rendered %d in %.3f s\n", argc - 2, std::chrono::duration<double>(spent).count());
    return failures == 0 ? 0 : 1;
}
