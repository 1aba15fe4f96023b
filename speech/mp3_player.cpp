// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "speech/mp3_player.h"

#include <mutex>

#include "speech/audio_device.h"
#include "speech/mp3_stream.h"
#include "speech/system_path.h"

namespace {
std::mutex playerMutex;
VoiceId current = 0;
}  // namespace

bool PlayMp3File(const Text& file, int count) {
    return PlayMp3SystemFile(ToSystemPath(file), count);
}

bool PlayMp3SystemFile(const std::string& path, int count) {
    std::lock_guard lock(playerMutex);
    StopVoice(current);
    current = 0;
    if (!EnsureAudioDevice()) return false;
    current = StartVoice(OpenMp3Stream(path, count));
    return current != 0;
}

bool Mp3PlayerBusy() {
    std::lock_guard lock(playerMutex);
    return VoicePlaying(current);
}
