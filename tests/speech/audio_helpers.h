// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Helpers of the speech tests: audio clips made at test time, and the raw
// samples that SDL's disk driver writes.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// A fresh private folder under the system's temporary directory, removed at exit.
std::string MakeTempFolder();

// An MP3 of a sine tone (mono, 22050 Hz) made with sox and lame in folder.
std::string MakeToneMp3(const std::string& folder, const std::string& name, double seconds,
                        double frequency, double volume);
// An MP3 of the spoken text (UTF-8) made with espeak-ng and lame in folder.
std::string MakeSpokenMp3(const std::string& folder, const std::string& name,
                          const std::string& utf8);

// Where the frames of an MPEG Layer III clip (as lame writes it) begin, past
// an ID3v2 tag, up to the first byte that starts no frame.
std::vector<size_t> Mp3FrameStarts(const std::string& clip);

// Points SDL at its disk driver, writing to a file of this process; call
// before the first playback. Returns that file.
const std::string& UseDiskAudio();

// The disk driver's output format: 16-bit stereo frames at 44100 Hz.
constexpr size_t kAudioBytesPerSecond = 44100 * 2 * 2;

// Bytes written to the disk audio file (this process's unless named) so far.
size_t AudioBytesWritten(const std::string& file = UseDiskAudio());
// The largest absolute sample in the disk audio from byte offset on.
int AudioPeakSince(size_t offset, const std::string& file = UseDiskAudio());
// How much of the disk audio from byte offset on carries sound: the bytes of
// its 10 ms stretches that hold a sample above silence. Unlike a count of all
// bytes written, it does not grow while a slow caller keeps the output idle.
size_t SoundingBytesSince(size_t offset, int silence, const std::string& file = UseDiskAudio());
// Waits until at least bytes more than offset have been written (or a minute
// passed, ample for a loaded machine); true when they were.
bool WaitForAudioBytes(size_t offset, size_t bytes, const std::string& file = UseDiskAudio());
// Waits until the audio from byte offset on holds a sample above silence (or
// a minute passed); true when it does.
bool WaitForSound(size_t offset, int silence, const std::string& file = UseDiskAudio());
// Waits until the latest span bytes written are all at or below silence (or
// a minute passed): whatever played has ended. True when they are.
bool WaitForQuiet(size_t span, int silence, const std::string& file = UseDiskAudio());
// Waits until done() holds (or a minute passed); its last value.
bool WaitUntil(const std::function<bool()>& done);
