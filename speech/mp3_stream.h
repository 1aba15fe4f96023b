// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// MP3 decoding as a clip plays, and the check of a clip before it is cached.
// Internal to the speech library; libmpg123 is loaded on first use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "text/types.h"

// The one output format of every stream: 44100 Hz, two channels, signed 16 bits.
constexpr int kStreamRate = 44100;
constexpr int kStreamChannels = 2;

// An open file and its decoder; what a playing clip holds.
struct Mp3Stream;

// Opens the file (a UTF-8 path) and reads up to its first audio frame: the
// only work done on the caller's thread. plays below 1 counts as 1. Null when
// the file is missing, not MP3 or the decoder cannot be loaded.
Mp3Stream* OpenMp3Stream(const std::string& path, int plays = 1);

// Decodes up to frames frames into out (frames * kStreamChannels samples),
// starting over for each further play; the count written, below frames only
// at the end of the last play.
size_t ReadMp3Frames(Mp3Stream* stream, int16_t* out, size_t frames);

// Gives back the decoder, its buffers and the file. Null is ignored.
void CloseMp3Stream(Mp3Stream* stream);

// How many streams are open in the process now.
int OpenMp3StreamCount();

// True when data is MP3 that decodes from its first frame to its last without
// a lost sync, and ends where its last frame (or an ID3v1 tag after it) ends;
// false for anything else, and when the decoder cannot be loaded.
bool Mp3DecodesWhole(const Bytes& data);
