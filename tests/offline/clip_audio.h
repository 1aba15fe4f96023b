// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Spoken clips as the listener gets them: MP3 decoded to samples, written as
// WAV files that Praat reads.
#pragma once

#include "text/types.h"

#include <string>
#include <vector>

struct Clip {
    std::vector<short> samples;  // mono
    long sampleRate = 0;         // 0: could not decode
};

// Decodes an MP3 (mono or stereo, which is mixed down); sampleRate 0 on failure.
Clip DecodeMp3(const Bytes& mp3);

// Writes the clip as 16-bit mono PCM WAV; false when the file cannot be written.
bool WriteWav(const std::string& path, const Clip& clip);
// Writes the bytes to a file; false when it cannot be written.
bool WriteBytes(const std::string& path, const Bytes& bytes);
