// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The layout every text target reads its input in, simple enough to write
// seeds by hand: a few leading option bytes, then fields separated by zero
// bytes (Texts are zero-terminated, so no field needs to hold one).
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "text/types.h"

class FuzzInput {
public:
    // The first optionBytes bytes are options; missing ones read as 0.
    FuzzInput(const uint8_t* data, size_t size, size_t optionBytes) : data_(data), size_(size) {
        options_ = size < optionBytes ? size : optionBytes;
        at_ = options_;
    }

    uint8_t Option(size_t i) const { return i < options_ ? data_[i] : 0; }
    bool Flag(size_t i, int bit) const { return (Option(i) >> bit) & 1; }
    // A signed byte, with its two extremes standing for the int range's ends.
    int Int(size_t i) const {
        const int v = static_cast<int8_t>(Option(i));
        if (v == 127) return INT_MAX;
        if (v == -128) return INT_MIN;
        return v;
    }
    // The next field; "" once the input is used up.
    Text Field() {
        size_t end = at_;
        while (end < size_ && data_[end] != 0) ++end;
        Text field(reinterpret_cast<const char*>(data_ + at_), end - at_);
        at_ = end < size_ ? end + 1 : end;
        return field;
    }
    // Everything not read yet, zero bytes included.
    Bytes Rest() {
        Bytes rest(data_ + at_, data_ + size_);
        at_ = size_;
        return rest;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t options_;
    size_t at_;
};

// A broken invariant: says which, and aborts so that libFuzzer keeps the input.
[[noreturn]] inline void InvariantFailed(const char* what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, what);
    std::abort();
}
#define FUZZ_CHECK(condition) \
    ((condition) ? static_cast<void>(0) : InvariantFailed(#condition, __FILE__, __LINE__))
