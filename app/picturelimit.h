// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// How large a picture the boxes decode: a few kilobytes of data can claim a
// picture of gigabytes, so every format's size is checked before decoding.
#pragma once

#include <cstdint>
#include <vector>

#include "text/types.h"

// At most 4096 pixels a side and 64 MiB decoded at 4 bytes a pixel.
inline constexpr int64_t kLargestPictureSide = 4096;
inline constexpr int64_t kLargestPictureBytes = int64_t{64} << 20;
// For Qt's readers, in its own unit (MiB).
inline constexpr int kPictureAllocationLimitMiB = 64;

// Whether a picture of width x height pixels may be decoded.
inline bool PictureSizeAllowed(int64_t width, int64_t height) {
    return width > 0 && height > 0 && width <= kLargestPictureSide &&
           height <= kLargestPictureSide && width * height * 4 <= kLargestPictureBytes;
}

// Whether a GIF's logical screen and every frame it holds (each frame's
// extent from the screen's corner) are within the limit; the frames are
// found by walking the blocks, so data cut short ends the walk.
bool GifSizesAllowed(const Bytes& gif);

// The delay of each frame the blocks hold, in milliseconds, as Qt's reader
// gives them: a delay under 20 ms counts as 100 ms, as browsers count it.
// Data cut short ends the walk.
std::vector<int> GifFrameDelays(const Bytes& gif);
