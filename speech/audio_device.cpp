// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "speech/audio_device.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <mutex>

namespace {
constexpr int kFrequency = 44100;
constexpr int kChannels = 2;
// About 23 ms per buffer: short enough that a click is heard at once.
constexpr int kBufferFrames = 1024;
}  // namespace

bool EnsureAudioDevice() {
    static std::mutex mutex;
    static bool open = false;
    std::lock_guard lock(mutex);
    if (open) return true;
    // SDL would otherwise catch SIGINT and SIGTERM for an event loop we do not run,
    // and the program could no longer be ended by a signal.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    Mix_Init(MIX_INIT_MP3);
    if (Mix_OpenAudio(kFrequency, AUDIO_S16SYS, kChannels, kBufferFrames) != 0) {
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    open = true;
    return true;
}
