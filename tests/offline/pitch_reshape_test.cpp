// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Pitch reshaping on made-up voices whose pulses can be counted.
#include "offline/voice/pitch_reshape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>

namespace {

constexpr int kRate = 22050;

// A vowel-like voice: pulses at `hz` ringing through one resonance at 700 Hz,
// for `seconds`, after `lead` seconds of silence.
std::vector<short> Voice(double hz, double seconds, double lead = 0.05) {
    std::vector<short> out(static_cast<size_t>((lead + seconds + 0.05) * kRate), 0);
    const auto first = static_cast<size_t>(lead * kRate);
    const auto last = first + static_cast<size_t>(seconds * kRate);
    for (double t = static_cast<double>(first); t < static_cast<double>(last); t += kRate / hz)
        for (size_t i = 0; i < 200 && static_cast<size_t>(t) + i < out.size(); ++i)
            out[static_cast<size_t>(t) + i] += static_cast<short>(
                8000 * std::exp(-static_cast<double>(i) / 40) *
                std::cos(2 * std::numbers::pi * 700 * static_cast<double>(i) / kRate));
    return out;
}

// Pulses (local peaks above half the loudest sample, at least 2 ms apart)
// between from and to seconds.
int CountPulses(const std::vector<short>& x, double from, double to) {
    int peak = 0;
    for (short s : x) peak = std::max(peak, std::abs(static_cast<int>(s)));
    int count = 0;
    size_t lastAt = 0;
    const auto end = std::min(x.size() - 1, static_cast<size_t>(to * kRate));
    for (size_t i = std::max<size_t>(1, static_cast<size_t>(from * kRate)); i < end; ++i)
        if (x[i] > peak / 2 && x[i] >= x[i - 1] && x[i] > x[i + 1] &&
            (count == 0 || i - lastAt > kRate / 500)) {
            ++count;
            lastAt = i;
        }
    return count;
}

// The first and last seconds at which a sample is above a tenth of the loudest.
std::pair<double, double> Sounding(const std::vector<short>& x) {
    int peak = 0;
    for (short s : x) peak = std::max(peak, std::abs(static_cast<int>(s)));
    size_t first = x.size(), last = 0;
    for (size_t i = 0; i < x.size(); ++i)
        if (std::abs(static_cast<int>(x[i])) > peak / 10) {
            first = std::min(first, i);
            last = i;
        }
    return {static_cast<double>(first) / kRate, static_cast<double>(last) / kRate};
}

TEST(PitchReshapeTest, VoiceTakesTheNewPitch) {
    struct Case {
        double from, to, length;
        const char* why;
    };
    const Case cases[] = {
        {100, 150, 1.0, "raised"},
        {150, 90, 1.0, "lowered"},
        {120, 120, 1.5, "held longer at its own pitch"},
        {120, 80, 0.7, "lowered and shortened"},
    };
    for (const Case& c : cases) {
        const std::vector<short> in = Voice(c.from, 0.4);
        const std::vector<short> out = ReshapePitch(
            in, kRate, [&](double) { return c.to; }, c.length);
        // The middle of the voiced part, clear of its edges.
        const auto [onset, offset] = Sounding(out);
        const double start = onset + 0.1 * c.length, end = onset + 0.3 * c.length;
        EXPECT_NEAR(CountPulses(out, start, end), c.to * (end - start), 1.5) << c.why;
        EXPECT_NEAR(offset - onset, 0.4 * c.length, 0.03) << c.why;
    }
}

TEST(PitchReshapeTest, PitchFollowsTheContourAlongThePart) {
    const std::vector<short> in = Voice(110, 0.4);
    const std::vector<short> out = ReshapePitch(
        in, kRate, [](double along) { return 150 - 70 * along; }, 1.0);
    // Over the first and the last quarter: 150 to 132.5 Hz, then 97.5 to 80 Hz.
    const double onset = Sounding(out).first;
    EXPECT_NEAR(CountPulses(out, onset, onset + 0.1), (150 - 70 * 0.125) * 0.1, 1.5);
    EXPECT_NEAR(CountPulses(out, onset + 0.3, onset + 0.4), (150 - 70 * 0.875) * 0.1, 1.5);
}

TEST(PitchReshapeTest, WithoutAVoiceTheSamplesComeBackUnchanged) {
    std::vector<short> noise(kRate / 2);
    std::uint32_t seed = 1;
    for (short& s : noise) {
        seed = seed * 1664525u + 1013904223u;
        s = static_cast<short>(static_cast<int>(seed >> 20) - 2048);
    }
    const std::vector<std::vector<short>> inputs = {
        {}, std::vector<short>(10, 0), std::vector<short>(kRate, 0), noise, {32767, -32768, 0}};
    for (const std::vector<short>& in : inputs)
        EXPECT_EQ(ReshapePitch(
                      in, kRate, [](double) { return 150.0; }, 1.4),
                  in)
            << in.size() << " samples";
}

TEST(PitchReshapeTest, SameInputSameOutput) {
    const std::vector<short> in = Voice(105, 0.3);
    auto contour = [](double along) { return 150 - 60 * along; };
    EXPECT_EQ(ReshapePitch(in, kRate, contour, 1.2), ReshapePitch(in, kRate, contour, 1.2));
}

}  // namespace
