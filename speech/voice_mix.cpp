// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "speech/voice_mix.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "speech/mp3_stream.h"

namespace {

// Where a clip changes its format: what the converter still holds is kept
// aside, and a new converter takes the rest.
bool ChangeFormat(const AudioConverters& sdl, Voice& voice) {
    sdl.flush(voice.converter);
    const int left = std::max(sdl.available(voice.converter), 0);
    const size_t kept = voice.pending.size();
    voice.pending.resize(kept + size_t(left) / sizeof(int16_t));
    const int got = sdl.get(voice.converter, voice.pending.data() + kept, left);
    voice.pending.resize(kept + size_t(std::max(got, 0)) / sizeof(int16_t));
    sdl.destroy(voice.converter);
    voice.rate = Mp3StreamRate(voice.stream);
    voice.channels = Mp3StreamChannels(voice.stream);
    voice.converter = sdl.create(AUDIO_S16SYS, Uint8(voice.channels), voice.rate, AUDIO_S16SYS,
                                 kMixChannels, kMixRate);
    return voice.converter != nullptr;
}

// Converted samples of the voice into mix.converted, up to bytes; what it
// gave. A clip decoded to its end gives its stream back at once, so nothing
// of its file or decoder is held while its last samples play out. What an
// earlier format left goes out before anything of the next.
int Pull(VoiceMix& mix, Voice& voice, int bytes) {
    const AudioConverters& sdl = *mix.sdl;
    auto held = [&voice] { return int(voice.pending.size() * sizeof(int16_t)); };
    while (voice.stream && held() + sdl.available(voice.converter) < bytes) {
        const size_t got = ReadMp3Frames(voice.stream, mix.decoded.data(), kDecodeFrames);
        if (got > 0)
            sdl.put(voice.converter, mix.decoded.data(),
                    int(got * size_t(voice.channels) * sizeof(int16_t)));
        const bool changed = Mp3StreamRate(voice.stream) != voice.rate ||
                             Mp3StreamChannels(voice.stream) != voice.channels;
        if (Mp3StreamEnded(voice.stream) || (changed && !ChangeFormat(sdl, voice))) {
            if (voice.converter) sdl.flush(voice.converter);
            CloseMp3Stream(voice.stream);
            voice.stream = nullptr;
        }
    }
    const size_t wanted = size_t(bytes) / sizeof(int16_t);
    const size_t early = std::min(voice.pending.size(), wanted);
    std::copy(voice.pending.begin(), voice.pending.begin() + long(early), mix.converted.begin());
    voice.pending.erase(voice.pending.begin(), voice.pending.begin() + long(early));
    bytes -= int(early * sizeof(int16_t));
    if (!voice.converter) return int(early * sizeof(int16_t));
    const int got = sdl.get(voice.converter, mix.converted.data() + early, bytes);
    return int(early * sizeof(int16_t)) + std::max(got, 0);
}

}  // namespace

void PrepareVoiceMix(VoiceMix& mix, const AudioConverters* sdl, size_t bufferFrames) {
    mix.sdl = sdl;
    mix.decoded.resize(kDecodeFrames * kMixChannels);
    mix.converted.reserve(bufferFrames * kMixChannels);
    mix.sum.reserve(bufferFrames * kMixChannels);
}

Voice NewVoice(const VoiceMix& mix, Mp3Stream* stream) {
    const int rate = Mp3StreamRate(stream), channels = Mp3StreamChannels(stream);
    SDL_AudioStream* converter = mix.sdl->create(AUDIO_S16SYS, Uint8(channels), rate,
                                                 AUDIO_S16SYS, kMixChannels, kMixRate);
    return {0, stream, converter, rate, channels, {}};
}

VoiceId AddVoice(VoiceMix& mix, Voice voice, std::vector<Voice>& displaced) {
    voice.id = ++mix.lastId;
    while (mix.voices.size() >= kMaxVoices) {
        displaced.push_back(std::move(mix.voices.front()));
        mix.voices.erase(mix.voices.begin());
    }
    mix.voices.push_back(std::move(voice));
    return mix.lastId;
}

bool TakeVoice(VoiceMix& mix, VoiceId id, Voice& taken) {
    auto found = std::find_if(mix.voices.begin(), mix.voices.end(),
                              [id](const Voice& v) { return v.id == id; });
    if (found == mix.voices.end()) return false;
    taken = std::move(*found);
    mix.voices.erase(found);
    return true;
}

bool HasVoice(const VoiceMix& mix, VoiceId id) {
    return std::any_of(mix.voices.begin(), mix.voices.end(),
                       [id](const Voice& v) { return v.id == id; });
}

void ReleaseVoice(const VoiceMix& mix, Voice& voice) {
    CloseMp3Stream(voice.stream);
    if (voice.converter) mix.sdl->destroy(voice.converter);
}

void MixVoices(VoiceMix& mix, int16_t* out, size_t samples) {
    if (mix.converted.size() < samples) mix.converted.resize(samples);
    mix.sum.assign(samples, 0);
    for (size_t i = 0; i < mix.voices.size();) {
        Voice& voice = mix.voices[i];
        if (!voice.converter && voice.pending.empty()) {
            mix.voices.erase(mix.voices.begin() + long(i));
            continue;
        }
        const int bytes = int(samples * sizeof(int16_t));
        const size_t got = size_t(Pull(mix, voice, bytes)) / sizeof(int16_t);
        for (size_t s = 0; s < got; ++s) mix.sum[s] += mix.converted[s];
        if (!voice.stream && int(got * sizeof(int16_t)) < bytes) {
            if (voice.converter) mix.sdl->destroy(voice.converter);
            voice.converter = nullptr;
            voice.pending.clear();
        }
        ++i;
    }
    int peak = 0;
    for (int32_t v : mix.sum) peak = std::max(peak, std::abs(v));
    const float room = peak > kMixCeiling ? kMixCeiling / float(peak) : 1.0f;
    // Down at once where the clips would pass the ceiling, up by a little per
    // buffer: never above what this buffer leaves room for.
    float from = mix.gain, to = std::min({1.0f, room, from * kMixRelease});
    if (room < from) from = to = room;
    for (size_t s = 0; s < samples; ++s) {
        const float gain = from == to ? from : from + (to - from) * float(s) / float(samples);
        const float value = gain == 1.0f ? float(mix.sum[s]) : float(mix.sum[s]) * gain;
        out[s] = int16_t(std::clamp(std::lround(value), -32768L, 32767L));
    }
    mix.gain = to;
}
