// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The mix of the playing clips, one buffer at a time, as the output asks for
// it: made-up tones at every rate MP3 has, mono or stereo, some stitched from
// two formats, encoded with LAME and started and stopped between buffers of
// any size. Each buffer is the sum of what each clip gives when it is decoded
// and converted on its own, kept under the ceiling by one gain that
// falls at once and rises by at most 2 % a buffer; a clip leaves the mix
// within two buffers of its end; every stream is closed, and only the voices
// still decoding hold one. Input: the number of clips, four bytes for each
// (format, pitch, loudness, length) and a fifth for a stitched one, then
// steps: 0 start a clip (its number), 1 stop a started one (its number),
// 2 a buffer of 1 to 256 frames, 3 one of 1 to 4096 (two bytes).
#include <SDL.h>
#include <lame/lame.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "speech/mp3_stream.h"
#include "speech/voice_mix.h"

namespace {

constexpr int kRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};

std::string folder;
AudioConverters converters;

struct Part {
    int rate, channels;
};

struct ClipKind {
    Part first, second;
    bool stitched;
    double frequency, amplitude, seconds;
};

Part PartOf(uint8_t b) {
    return {kRates[(b & 0x0F) % 9], (b & 0x10) ? 2 : 1};
}

// A tone in this format, the right channel a fifth above the left.
std::vector<int16_t> Tone(const ClipKind& c, Part p) {
    const auto frames = static_cast<size_t>(c.seconds * p.rate);
    std::vector<int16_t> pcm(frames * size_t(p.channels));
    for (size_t i = 0; i < frames; ++i)
        for (int ch = 0; ch < p.channels; ++ch)
            pcm[i * size_t(p.channels) + size_t(ch)] = static_cast<int16_t>(std::lround(
                c.amplitude * std::sin(2 * std::numbers::pi * c.frequency * (1 + 0.5 * ch) *
                                       double(i) / p.rate)));
    return pcm;
}

Bytes Encode(const ClipKind& c, Part p) {
    const std::vector<int16_t> pcm = Tone(c, p);
    lame_t lame = lame_init();
    lame_set_num_channels(lame, p.channels);
    lame_set_in_samplerate(lame, p.rate);
    lame_set_out_samplerate(lame, p.rate);
    lame_set_mode(lame, p.channels == 2 ? JOINT_STEREO : MONO);
    lame_set_brate(lame, 64);
    lame_set_quality(lame, 7);
    Bytes out;
    if (lame_init_params(lame) >= 0) {
        const int frames = int(pcm.size()) / p.channels;
        out.resize(pcm.size() * 5 / 4 + 16384);
        const int n = frames == 0 ? 0
                      : p.channels == 2
                          ? lame_encode_buffer_interleaved(lame, const_cast<short*>(pcm.data()),
                                                           frames, out.data(), int(out.size()))
                          : lame_encode_buffer(lame, pcm.data(), pcm.data(), frames, out.data(),
                                               int(out.size()));
        const int tail = n < 0 ? -1 : lame_encode_flush(lame, out.data() + n, int(out.size()) - n);
        out.resize(n < 0 || tail < 0 ? 0 : size_t(n + tail));
    }
    lame_close(lame);
    return out;
}

// The clip's file, made once for each kind of clip.
std::string ClipFile(const ClipKind& c, const std::string& key) {
    static std::map<std::string, std::string> made;
    if (auto found = made.find(key); found != made.end()) return found->second;
    if (made.size() > 512) {
        for (const auto& [k, path] : made) unlink(path.c_str());
        made.clear();
    }
    Bytes mp3 = Encode(c, c.first);
    if (c.stitched) {
        const Bytes more = Encode(c, c.second);
        mp3.insert(mp3.end(), more.begin(), more.end());
    }
    const std::string path = folder + "/" + std::to_string(made.size()) + ".mp3";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(mp3.data()), std::streamsize(mp3.size()));
    return made[key] = path;
}

// What the mix should give of the clip: decoded to its end, each block of
// the output's size fed to a converter of its format, which is flushed where
// the format changes. (SDL's resampler gives other samples, and other
// counts, for other blocks: the blocks are the mixer's.)
std::vector<int16_t> Converted(const std::string& path) {
    std::vector<int16_t> out;
    Mp3Stream* stream = OpenMp3Stream(path);
    std::vector<int16_t> block(kDecodeFrames * 2);
    while (stream && !Mp3StreamEnded(stream)) {
        const int rate = Mp3StreamRate(stream), channels = Mp3StreamChannels(stream);
        SDL_AudioStream* c = SDL_NewAudioStream(AUDIO_S16SYS, Uint8(channels), rate, AUDIO_S16SYS,
                                                kMixChannels, kMixRate);
        FUZZ_CHECK(c != nullptr);
        for (;;) {
            const size_t got = ReadMp3Frames(stream, block.data(), kDecodeFrames);
            if (got > 0)
                SDL_AudioStreamPut(c, block.data(), int(got * size_t(channels) * sizeof(int16_t)));
            if (Mp3StreamEnded(stream) || Mp3StreamRate(stream) != rate ||
                Mp3StreamChannels(stream) != channels)
                break;
        }
        SDL_AudioStreamFlush(c);
        const size_t had = out.size();
        out.resize(had + size_t(SDL_AudioStreamAvailable(c)) / sizeof(int16_t));
        const int got = SDL_AudioStreamGet(c, out.data() + had, int((out.size() - had) * 2));
        out.resize(had + size_t(std::max(got, 0)) / sizeof(int16_t));
        SDL_FreeAudioStream(c);
    }
    CloseMp3Stream(stream);
    return out;
}

// A voice as the mix should play it.
struct Expected {
    VoiceId id;
    std::vector<int16_t> samples;
    size_t at = 0;          // samples mixed so far
    bool inMix = true;      // neither stopped nor displaced
    bool ended = false;     // its last sample has been mixed, in lastBuffer
    long lastBuffer = 0;
};

struct Run {
    VoiceMix mix;
    std::vector<Expected> voices;
    // The limiter's gain before this buffer and the one before, as its rule gives them.
    double gain = 1, earlierGain = 1;
    long buffers = 0;

    int StreamsHeld() const {
        int held = 0;
        for (const Voice& v : mix.voices) held += v.stream != nullptr;
        return held;
    }

    // A voice plays until it is stopped or displaced, or two buffers after
    // the one that held its last sample.
    void CheckPresence(const Expected& e, bool playing) const {
        if (!e.inMix)
            FUZZ_CHECK(!playing);
        else if (!e.ended)
            FUZZ_CHECK(playing);
        else if (buffers - 1 - e.lastBuffer >= 2)
            FUZZ_CHECK(!playing);
    }

    void Start(const std::string& path) {
        Mp3Stream* stream = OpenMp3Stream(path);
        if (!stream) return;
        Voice voice = NewVoice(mix, stream);
        FUZZ_CHECK(voice.converter != nullptr);
        std::vector<Voice> displaced;
        const VoiceId id = AddVoice(mix, std::move(voice), displaced);
        for (Voice& gone : displaced) {
            for (Expected& e : voices)
                if (e.id == gone.id) e.inMix = false;
            ReleaseVoice(mix, gone);
        }
        FUZZ_CHECK(mix.voices.size() <= kMaxVoices);
        Expected e{id, Converted(path)};
        // A clip with no samples has ended before the first buffer it is in.
        e.ended = e.samples.empty();
        e.lastBuffer = buffers - 1;
        voices.push_back(std::move(e));
        FUZZ_CHECK(OpenMp3StreamCount() == StreamsHeld());
    }

    void Stop(size_t which) {
        if (which >= voices.size()) return;
        Expected& e = voices[which];
        Voice taken;
        const bool found = TakeVoice(mix, e.id, taken);
        CheckPresence(e, found);
        if (found) ReleaseVoice(mix, taken);
        e.inMix = false;
        FUZZ_CHECK(OpenMp3StreamCount() == StreamsHeld());
    }

    void Buffer(size_t frames) {
        const size_t samples = frames * kMixChannels;
        std::vector<int64_t> sum(samples, 0);
        for (Expected& e : voices) {
            if (!e.inMix || e.ended) continue;
            const size_t n = std::min(samples, e.samples.size() - e.at);
            for (size_t s = 0; s < n; ++s) sum[s] += e.samples[e.at + s];
            e.at += n;
            if (e.at == e.samples.size()) {
                e.ended = true;
                e.lastBuffer = buffers;
            }
        }
        std::vector<int16_t> out(samples);
        MixVoices(mix, out.data(), samples);

        // Down at once to what the buffer leaves room for, up by 2 % a buffer
        // along it; at full gain for two buffers, the very sum.
        int64_t peak = 0;
        for (int64_t v : sum) peak = std::max(peak, std::abs(v));
        const double room = peak > kMixCeiling ? kMixCeiling / double(peak) : 1.0;
        double from = gain, to = std::min({1.0, room, gain * 1.02});
        if (room < from) from = to = room;
        const bool full = earlierGain == 1 && from == 1 && to == 1;
        for (size_t s = 0; s < samples; ++s) {
            FUZZ_CHECK(std::abs(out[s]) <= kMixCeiling);
            const double g = from + (to - from) * double(s) / double(samples);
            if (full)
                FUZZ_CHECK(out[s] == sum[s]);
            else
                FUZZ_CHECK(std::abs(double(out[s]) - double(sum[s]) * g) <= 1.5);
        }
        earlierGain = gain;
        gain = to;
        ++buffers;

        for (const Expected& e : voices) CheckPresence(e, HasVoice(mix, e.id));
        FUZZ_CHECK(OpenMp3StreamCount() == StreamsHeld());
    }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char made[] = "/tmp/lindqua-mixer-fuzz.XXXXXX";
    if (!mkdtemp(made)) std::abort();
    folder = made;
    std::atexit([] { std::filesystem::remove_all(folder); });
    converters = {SDL_NewAudioStream, SDL_AudioStreamPut,   SDL_AudioStreamGet,
                  SDL_AudioStreamAvailable, SDL_AudioStreamFlush, SDL_FreeAudioStream};
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Bytes bytes(data, data + size);
    size_t at = 0;
    auto next = [&]() -> uint8_t { return at < bytes.size() ? bytes[at++] : 0; };

    std::vector<std::string> clips;
    const int count = 1 + next() % 6;
    for (int i = 0; i < count; ++i) {
        std::string key;
        auto keep = [&](uint8_t b) {
            key += char(b);
            return b;
        };
        ClipKind c{};
        const uint8_t format = keep(next());
        c.first = PartOf(format);
        c.stitched = format & 0x20;
        c.frequency = 40 + 20.0 * keep(next());
        c.amplitude = 129.0 * keep(next());
        c.seconds = 0.002 * keep(next());
        if (c.stitched) c.second = PartOf(keep(next()));
        clips.push_back(ClipFile(c, key));
    }

    Run run;
    PrepareVoiceMix(run.mix, &converters, 1024);
    int steps = 0;
    while (at < bytes.size() && ++steps <= 64) {
        const uint8_t op = next();
        switch (op & 3) {
            case 0: run.Start(clips[next() % clips.size()]); break;
            case 1: run.Stop(next()); break;
            case 2: run.Buffer(1 + next()); break;
            default: {
                const size_t low = next();
                run.Buffer(1 + ((low | size_t(next()) << 8) & 4095));
            }
        }
    }
    // Played out in the output's own buffers: every clip ends and gives its stream back.
    for (int i = 0; i < 2000 && !run.mix.voices.empty(); ++i) run.Buffer(1024);
    FUZZ_CHECK(run.mix.voices.empty());
    FUZZ_CHECK(OpenMp3StreamCount() == 0);
    return 0;
}
