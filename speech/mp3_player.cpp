// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "speech/mp3_player.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <mutex>

#include "speech/audio_device.h"
#include "speech/system_path.h"

namespace {
std::mutex playerMutex;
Mix_Music* current = nullptr;
}  // namespace

bool PlayMp3File(const Text& file, int count) {
    if (count < 1) count = 1;
    std::lock_guard lock(playerMutex);
    if (!EnsureAudioDevice()) return false;
    if (current) {
        Mix_HaltMusic();
        Mix_FreeMusic(current);
        current = nullptr;
    }
    std::string path = ToSystemPath(file);
    if (path.empty()) return false;
    current = Mix_LoadMUS(path.c_str());
    if (!current) return false;
    // For SDL_mixer's music, loops 1 plays the clip once and -1 means forever.
    if (Mix_PlayMusic(current, count) != 0) {
        Mix_FreeMusic(current);
        current = nullptr;
        return false;
    }
    return true;
}

bool Mp3PlayerBusy() {
    std::lock_guard lock(playerMutex);
    return current && Mix_PlayingMusic();
}
