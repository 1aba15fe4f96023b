// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Spoken clips of a text: fetched once from a text-to-speech service, kept in
// the user's temporary folder, played in the background.
#pragma once

#include <optional>

#include "text/types.h"

// Where the clips come from. Installed once at start-up.
struct SpeechServices {
    Text speakHost;        // host[:port] of the Translator Speak service
    Text ttsHost;          // host[:port] of the Baidu text-to-speech service
    Text translatorAppId;  // the application id sent to the Speak service
};
void SetSpeechServices(const SpeechServices& services);

struct SpeakTextOptions {
    bool useBaidu = false;
    std::optional<Bytes> audio;   // MP3 data to cache and play; given or not decides
    Text audioFile;               // an existing audio file to play in place
    std::optional<Text> saveDir;  // where to save a copy; given or not decides
    bool useMp3Player = false;    // the replacing MP3 player instead of a new device
};

// Returns once playback has started; every failure ends in silence.
void SpeakText(const Text& text, const SpeakTextOptions& options = {});
