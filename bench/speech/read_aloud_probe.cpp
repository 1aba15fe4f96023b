// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The program's side of the read-aloud benchmark: a process that links only
// what the program links for speech, so that its first click pays for loading
// the audio stack as the program's does. Reads aloud the cached clip of "中"
// ROUNDS times and prints the microseconds from each call to its first sound.
//   read_aloud_probe ROUNDS   (SDL_AUDIODRIVER=disk, SDL_DISKAUDIOFILE, XDG_CACHE_HOME set)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "sound_watch.h"
#include "speech/media_control.h"
#include "speech/speak_text.h"

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 1;
    const char* audioFile = std::getenv("SDL_DISKAUDIOFILE");
    if (!audioFile) return 2;
    for (int round = 0; round < rounds; ++round) {
        if (round > 0) std::this_thread::sleep_for(std::chrono::milliseconds(120));
        SoundWatch watch(audioFile);
        const auto start = SoundWatch::Clock::now();
        SpeakText("\xD6\xD0");  // 中 in GBK
        const double micros = watch.Until(start);
        if (micros < 0) return 1;
        std::printf("%.0f\n", micros);
        MediaCommand("close all");
    }
    return 0;
}
