// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "speech/media.h"

#include <chrono>
#include <cstdint>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

#include "speech/media_control.h"
#include "text/primitives.h"

namespace {

uint32_t TimeStampLow32() {
#if defined(__x86_64__) || defined(__i386__)
    return uint32_t(__rdtsc());
#else
    return uint32_t(std::chrono::steady_clock::now().time_since_epoch().count());
#endif
}

}  // namespace

bool MciPlayFile(const Text& file, const Text& alias, bool wait, bool closeFirst) {
    if (closeFirst) MediaCommand("close " + alias);
    MediaCommand("open \"" + file + "\" alias " + alias);
    return MediaCommand("play " + alias + (wait ? " wait" : "")) == kMediaOk;
}

Text RandomAlias(int count) {
    Text alias;
    for (int i = 0; i < count; ++i) {
        int r1 = RandomInRange(38, 80);
        int r2 = RandomInRange(38, 80);
        alias += CharFromCode(-r1);
        alias += CharFromCode(-r2);
    }
    return alias;
}

int RandomInRange(int min, int max) {
    if (max == 0) max = 2147483647;
    if (min > max) std::swap(min, max);
    const uint32_t seed = TimeStampLow32();
    const uint32_t v = ((seed * 214013u + 2531011u) >> 16) & 0x7FFF;
    // The divisor max - min + 1 as an unsigned 32-bit number lies in 1..2^32
    // once min <= max; 2^32 (the whole int range) wraps to 0, where v is kept.
    const uint32_t divisor = uint32_t(int64_t(max) - int64_t(min) + 1);
    const int64_t offset = divisor == 0 ? v : v % divisor;
    return int(int64_t(min) + offset);
}
