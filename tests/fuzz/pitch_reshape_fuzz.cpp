// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Pitch reshaping of real syllables (the provider's own espeak-ng voice,
// level, decoded from its MP3), of made-up glides after a stretch of silence
// and lone clicks, of clicks alone and of raw samples, at several rates, to
// the citation contours and to absurd ones (0, negative, 1e9 Hz, infinite,
// not a number). The result is the same twice; a syllable is reshaped; the contour is asked only
// along the voiced part, 0 to 1; what holds no voice comes back unchanged,
// and the silence and clicks before a voice come out as they went in (20 ms
// later); a reshaped clip stays within its time line, never passes 32000 and
// ends in silence. Input: six option bytes (source, syllable, rate, contour,
// its parameter, length), then the glide's bytes or the raw samples.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "offline/voice/pitch_reshape.h"
#include "offline/voice/synthesis.h"
#include "offline/voice/tone_contour.h"
#include "speech/mp3_stream.h"

namespace {

constexpr int kRates[] = {8000, 11025, 16000, 22050, 24000, 32000, 44100, 48000};
constexpr double kCitationLengths[] = {0.7, 1.2, 1.3, 1.4, 1.65, 1.0};

struct Syllable {
    std::vector<short> samples;
    int rate = 0;
};
std::vector<Syllable> syllables;

// The provider's level syllable, as the listener would decode it.
Syllable Synthesised(const std::string& pinyin, const std::string& file) {
    const Bytes mp3 = SpeakPinyinUnreshaped(pinyin);
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(mp3.data()), std::streamsize(mp3.size()));
    Syllable s;
    Mp3Stream* stream = OpenMp3Stream(file);
    if (!stream || Mp3StreamChannels(stream) != 1) std::abort();
    s.rate = Mp3StreamRate(stream);
    std::vector<int16_t> block(1152);
    while (!Mp3StreamEnded(stream)) {
        const size_t got = ReadMp3Frames(stream, block.data(), block.size());
        s.samples.insert(s.samples.end(), block.begin(), block.begin() + long(got));
    }
    CloseMp3Stream(stream);
    unlink(file.c_str());
    return s;
}

// Linear interpolation to another rate.
std::vector<short> Resampled(const Syllable& s, int rate) {
    const auto n = static_cast<size_t>(double(s.samples.size()) * rate / s.rate);
    std::vector<short> out(n);
    for (size_t i = 0; i < n; ++i) {
        const double at = double(i) * s.rate / rate;
        const auto k = static_cast<size_t>(at);
        const double next = k + 1 < s.samples.size() ? s.samples[k + 1] : 0;
        out[i] = static_cast<short>(std::lround(s.samples[k] + (at - double(k)) * (next - s.samples[k])));
    }
    return out;
}

struct Source {
    std::vector<short> samples;
    bool voiceless = false;  // silence and lone clicks only
    size_t voiceAt = 0;      // where a voice may begin; before it silence and clicks
};

// Lone clicks, more than 100 ms apart: nothing a pitch tracker could take for a voice.
void AddClicks(std::vector<short>& x, size_t end, int rate, FuzzInput& in) {
    const Bytes b = in.Rest();
    const auto gap = static_cast<size_t>(0.11 * rate);
    size_t at = b.empty() ? 0 : b[0] * size_t(rate) / 2000;
    for (size_t k = 1; k + 1 < b.size() && at < end; k += 2) {
        x[at] = static_cast<short>((b[k + 1] - 128) * 256);
        at += gap + b[k] * size_t(rate) / 1000;
    }
}

// A glide: pulses from one pitch to another ringing through one resonance,
// after a stretch of silence and clicks.
Source Glide(int rate, FuzzInput& in) {
    const Text t = in.Field();
    auto byte = [&t](size_t i) { return i < t.size() ? static_cast<unsigned char>(t[i]) : 0u; };
    const double from = 40 + 1.5 * byte(0), to = 40 + 1.5 * byte(1);
    const double seconds = 0.05 + 0.0015 * byte(2);
    const double before = 0.0012 * byte(3);
    const double resonance = 300 + 10.0 * byte(4);
    const double loudness = 130.0 * byte(5);
    Source s;
    s.voiceAt = static_cast<size_t>(before * rate);
    const auto span = static_cast<size_t>(seconds * rate);
    std::vector<double> y(s.voiceAt + span + size_t(rate) / 10, 0.0);
    for (double p = double(s.voiceAt); p < double(s.voiceAt + span);) {
        const double along = (p - double(s.voiceAt)) / double(span);
        for (size_t i = 0; i < size_t(rate) / 50 && size_t(p) + i < y.size(); ++i)
            y[size_t(p) + i] += loudness * std::exp(-double(i) * 200.0 / rate) *
                                std::cos(2 * std::numbers::pi * resonance * double(i) / rate);
        p += rate / (from + (to - from) * along);
    }
    s.samples.resize(y.size());
    for (size_t i = 0; i < y.size(); ++i)
        s.samples[i] = static_cast<short>(std::clamp(std::lround(y[i]), -32768L, 32767L));
    AddClicks(s.samples, s.voiceAt, rate, in);
    return s;
}

Source Raw(FuzzInput& in) {
    const Bytes b = in.Rest();
    Source s;
    for (size_t i = 0; i + 1 < b.size(); i += 2)
        s.samples.push_back(static_cast<short>(b[i] | b[i + 1] << 8));
    return s;
}

Source Clicks(int rate, FuzzInput& in) {
    Source s;
    s.samples.assign(size_t(rate) / 2, 0);
    AddClicks(s.samples, s.samples.size(), rate, in);
    s.voiceless = true;
    s.voiceAt = s.samples.size();
    return s;
}

double Contour(int kind, int parameter, double along) {
    switch (kind) {
        case 0: return CitationPitch(parameter % 8 - 1, along);  // tones -1 to 6
        case 1: return 0;
        case 2: return -100.0 * parameter;
        case 3: return 1e9;
        case 4: return std::numeric_limits<double>::infinity();
        case 5: return -std::numeric_limits<double>::infinity();
        case 6: return std::numeric_limits<double>::quiet_NaN();
        default: return 30 + 2.0 * parameter * along;  // a glide through and past the range
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char folder[] = "/tmp/lindqua-pitch-fuzz.XXXXXX";
    if (!mkdtemp(folder)) std::abort();
    for (const char* pinyin : {"ma1", "ma3", "shi4", "ni2", "zhong1", "er4", "de5", "a1"}) {
        syllables.push_back(Synthesised(pinyin, std::string(folder) + "/clip.mp3"));
        if (syllables.back().samples.empty()) std::abort();
    }
    rmdir(folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size, 6);
    const int rate = kRates[in.Option(2) % 8];
    Source source;
    switch (in.Option(0) % 4) {
        case 0: source.samples = Resampled(syllables[in.Option(1) % syllables.size()], rate); break;
        case 1: source = Glide(rate, in); break;
        case 2: source = Raw(in); break;
        default: source = Clicks(rate, in);
    }
    const int kind = in.Option(3) % 8, parameter = in.Option(4);
    const double length = in.Option(5) < 128 ? kCitationLengths[in.Option(5) % 6]
                                             : 0.1 + (in.Option(5) - 128) / 32.0;
    const std::vector<short>& x = source.samples;

    auto contour = [&](double along) {
        FUZZ_CHECK(along >= 0 && along <= 1);
        return Contour(kind, parameter, along);
    };
    const std::vector<short> out = ReshapePitch(x, rate, contour, length);
    FUZZ_CHECK(ReshapePitch(x, rate, contour, length) == out);
    if (source.voiceless) FUZZ_CHECK(out == x);
    // The provider's syllables are voiced at every rate.
    if (in.Option(0) % 4 == 0) FUZZ_CHECK(out != x);
    if (out == x) return 0;

    // Reshaped: the input 20 ms later, the voiced part stretched, and room
    // for its last period and a silence.
    const auto lead = static_cast<size_t>(0.02 * rate);
    const double tail = rate * (1 / 60.0 + 0.05);
    FUZZ_CHECK(double(out.size()) <= double(lead + x.size()) * std::max(1.0, length) + tail + 1);
    FUZZ_CHECK(double(out.size()) >= tail);
    int peak = 0;
    for (short v : out) peak = std::max(peak, std::abs(int(v)));
    FUZZ_CHECK(peak <= 32000);
    const auto silent = static_cast<size_t>(0.06 * rate);
    FUZZ_CHECK(std::all_of(out.end() - long(silent), out.end(), [](short v) { return v == 0; }));

    // Before the voice, what holds none comes out as it went in, clear of
    // the voice by a pitch frame, a few periods and a mark's step; scaled
    // down only where the loudest sample reached the ceiling.
    const size_t before =
        source.voiceAt > 0 ? source.voiceAt
                           : size_t(std::find_if(x.begin(), x.end(), [](short v) { return v != 0; }) -
                                    x.begin());
    const auto margin = static_cast<size_t>(0.12 * rate);
    const size_t kept = std::min(before > margin ? lead + before - margin : 0, out.size());
    for (size_t i = 0; i < kept; ++i) {
        const int want = i < lead ? 0 : x[i - lead];
        if (peak < 32000)
            FUZZ_CHECK(out[i] == want);
        else
            FUZZ_CHECK(std::abs(out[i]) <= std::abs(want) && out[i] * want >= 0);
    }
    return 0;
}
