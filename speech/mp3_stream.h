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

// An open file and its decoder; what a playing clip holds.
struct Mp3Stream;

// Opens the file (a UTF-8 path) and reads up to its first audio frame: the
// only work done on the caller's thread. plays below 1 counts as 1. Null when
// the file is missing, not MP3 or the decoder cannot be loaded.
Mp3Stream* OpenMp3Stream(const std::string& path, int plays = 1);

// The clip's own format, which it keeps to its end: frames per second and
// channels (1 or 2) of signed 16-bit samples.
int Mp3StreamRate(const Mp3Stream* stream);
int Mp3StreamChannels(const Mp3Stream* stream);

// Decodes up to frames frames into out (frames * channels samples), starting
// over for each further play; the count written, below frames only at the end
// of the last play (or where the stream changes its format).
size_t ReadMp3Frames(Mp3Stream* stream, int16_t* out, size_t frames);

// Gives back the decoder, its buffers and the file. Null is ignored.
void CloseMp3Stream(Mp3Stream* stream);

// How many streams are open in the process now.
int OpenMp3StreamCount();

// True when data is MP3 that decodes from its first frame to its last without
// a lost sync, and ends where its last frame (or an ID3v1 tag after it) ends;
// false for anything else, and when the decoder cannot be loaded.
bool Mp3DecodesWhole(const Bytes& data);
