// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The clips playing on the output, added up one buffer at a time: plain
// functions over the mix, apart from the device that asks for the buffers.
// The device holds its lock around every call that touches the voices.
// Internal to the speech library.
#pragma once

#include <SDL_audio.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "speech/audio_device.h"

// The output: 44100 Hz, two channels, signed 16 bits.
constexpr int kMixRate = 44100;
constexpr int kMixChannels = 2;
// Frames decoded at a time, in the clip's own format.
constexpr size_t kDecodeFrames = 1152;
// Clips heard at once: each holds a file and a decoder, and a burst of clicks
// must not take every descriptor of the process. The oldest gives way.
constexpr size_t kMaxVoices = 8;
// The mix is kept below full scale: where clips add up beyond it, the whole
// output is turned down at once, and back up slowly once there is room.
constexpr float kMixCeiling = 32000;
constexpr float kMixRelease = 1.02f;  // per buffer, about 0.8 s from half to full

// SDL's converters, as the device loads them.
struct AudioConverters {
    decltype(&SDL_NewAudioStream) create = nullptr;
    decltype(&SDL_AudioStreamPut) put = nullptr;
    decltype(&SDL_AudioStreamGet) get = nullptr;
    decltype(&SDL_AudioStreamAvailable) available = nullptr;
    decltype(&SDL_AudioStreamFlush) flush = nullptr;
    decltype(&SDL_FreeAudioStream) destroy = nullptr;
};

// A playing clip: its stream, decoded a block at a time, and the converter
// that resamples it to the output's format.
struct Voice {
    VoiceId id = 0;
    Mp3Stream* stream = nullptr;           // null once the whole clip has been decoded
    SDL_AudioStream* converter = nullptr;  // null once its last samples have been mixed
    int rate = 0, channels = 0;            // what the converter takes
    std::vector<int16_t> pending;          // converted samples of a format the clip has left
};

struct VoiceMix {
    const AudioConverters* sdl = nullptr;
    std::vector<Voice> voices;
    std::vector<int16_t> decoded;    // one block of a clip, in its own format
    std::vector<int16_t> converted;  // one buffer of a clip, in the output's
    std::vector<int32_t> sum;
    VoiceId lastId = 0;
    float gain = 1;  // of the mix, below 1 while clips add up past the ceiling
};

// Readies the mix for buffers of bufferFrames frames on these converters.
void PrepareVoiceMix(VoiceMix& mix, const AudioConverters* sdl, size_t bufferFrames);

// A voice for stream with its converter made; the converter null when SDL can
// make none. Touches no voice: no lock needed.
Voice NewVoice(const VoiceMix& mix, Mp3Stream* stream);

// Adds the voice under the next id and returns that id; the oldest voices
// give way (moved into displaced, to be released outside the lock).
VoiceId AddVoice(VoiceMix& mix, Voice voice, std::vector<Voice>& displaced);

// Takes the voice out of the mix into taken; false when it is not there.
bool TakeVoice(VoiceMix& mix, VoiceId id, Voice& taken);

// Whether the voice is in the mix.
bool HasVoice(const VoiceMix& mix, VoiceId id);

// Closes the voice's stream and frees its converter.
void ReleaseVoice(const VoiceMix& mix, Voice& voice);

// Fills out (samples, kMixChannels to a frame) with every clip added up. A
// clip whose last samples went out stays in the mix until the next call, by
// which time the buffer holding them has gone to the output.
void MixVoices(VoiceMix& mix, int16_t* out, size_t samples);
