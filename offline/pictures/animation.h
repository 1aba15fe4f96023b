// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The stroke-by-stroke animation of a character and its GIF encoding.
#pragma once

#include "offline/strokes/stroke_data.h"
#include "text/types.h"

#include <array>
#include <memory>
#include <vector>

struct AnimationFrame {
    std::vector<unsigned char> pixels;  // palette indexes, row by row, size * size
    int delay = 0;                      // hundredths of a second
};

struct Animation {
    int size = 0;
    std::vector<std::array<unsigned char, 3>> palette;
    std::vector<AnimationFrame> frames;
};

// Side of the animation in pixels: the program's picture box.
constexpr int kAnimationSize = 220;

// Returns the frames of the character being written: the whole character in
// light grey on a faint grid, then each stroke growing along its median in
// black, a short pause after each stroke and a long one at the end. Empty
// frames for empty data.
Animation RenderAnimation(const StrokeData& strokes, int size = kAnimationSize);

// Returns the GIF of RenderAnimation(strokes, size), the same bytes as
// EncodeGif gives, made frame by frame so that only two frames are held at once.
Bytes RenderAnimationGif(const StrokeData& strokes, int size = kAnimationSize);

// Returns a single frame for a character without stroke data: its glyph's
// outline (data coordinates) in the ink of strokes written, on the same
// grid. Empty frames for an empty outline.
Animation RenderGlyphStill(const std::vector<PathCommand>& outline, int size = kAnimationSize);

// Writes a looping GIF89a frame by frame, holding only the picture shown and
// one part not yet written.
class GifEncoder {
public:
    GifEncoder(int size, const std::vector<std::array<unsigned char, 3>>& palette);
    ~GifEncoder();
    GifEncoder(const GifEncoder&) = delete;
    GifEncoder& operator=(const GifEncoder&) = delete;
    // Adds a frame; false, and the GIF given up, for a frame of the wrong
    // size, a negative delay or an index outside the palette.
    bool Add(const AnimationFrame& frame);
    // The GIF; empty when no frame was added, a frame was refused or the
    // encoder failed.
    Bytes Finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Returns the animation as a looping GIF89a; each frame after the first holds
// only the rectangle that changed, with unchanged pixels transparent. Empty
// Bytes when there is no frame or the encoder fails.
Bytes EncodeGif(const Animation& animation);
