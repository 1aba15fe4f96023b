// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "offline/pictures/animation.h"

#include "offline/pictures/glyph_paint.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// Grey levels 0 (black) to kLevels - 1 (white).
constexpr int kLevels = 15;
const QColor kBackground(255, 255, 255);
const QColor kGridFrame(200, 200, 200);
const QColor kGridLines(218, 218, 218);
const QColor kFuture(205, 205, 205);
const QColor kInk(0, 0, 0);

// Data units that the pen moves in one frame, and the timing.
constexpr double kStepLength = 100.0;
constexpr int kMinFramesPerStroke = 2;
constexpr int kMaxFramesPerStroke = 10;
constexpr int kFrameDelay = 6;
constexpr int kStrokePause = 24;
constexpr int kStartPause = 60;
constexpr int kEndPause = 160;

std::vector<unsigned char> ToLevels(const QImage& image) {
    // One level per grey value, looked up rather than divided for every pixel.
    static const auto kLevelOf = [] {
        std::array<unsigned char, 256> table{};
        for (int grey = 0; grey < 256; ++grey)
            table[static_cast<size_t>(grey)] =
                static_cast<unsigned char>((grey * (kLevels - 1) + 127) / 255);
        return table;
    }();
    const int width = image.width();
    const int height = image.height();
    std::vector<unsigned char> out(static_cast<size_t>(width) * static_cast<size_t>(height));
    unsigned char* to = out.data();
    for (int y = 0; y < height; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < width; ++x) *to++ = kLevelOf[static_cast<size_t>(qGray(row[x]))];
    }
    return out;
}

std::vector<std::array<unsigned char, 3>> GreyPalette() {
    std::vector<std::array<unsigned char, 3>> palette;
    for (int k = 0; k < kLevels; ++k) {
        const auto v = static_cast<unsigned char>((k * 255 + (kLevels - 1) / 2) / (kLevels - 1));
        palette.push_back({v, v, v});
    }
    return palette;
}

}  // namespace

namespace {

// Gives each frame of the character being written to `take`, in order.
void DrawFrames(const StrokeData& strokes, int size,
                const std::function<void(AnimationFrame&&)>& take) {
    const QRectF cell(0, 0, size, size);
    const QTransform toPixels = GlyphTransform(cell);
    // The picture under the stroke being written: grid, strokes done, strokes to come.
    QImage base(size, size, QImage::Format_RGB32);
    base.fill(kBackground);
    {
        QPainter p(&base);
        PaintGrid(p, cell, kGridFrame, kGridLines);
        for (const Stroke& s : strokes) PaintStroke(p, toPixels, s, kFuture);
    }
    // Each frame is handed on once the next is known, so the last one gets the long pause.
    AnimationFrame held{ToLevels(base), kStartPause};
    for (const Stroke& stroke : strokes) {
        const int steps =
            std::clamp(static_cast<int>(std::ceil(MedianLength(stroke) / kStepLength)),
                       kMinFramesPerStroke, kMaxFramesPerStroke);
        for (int i = 1; i <= steps; ++i) {
            QImage frame = base.copy();
            {
                QPainter p(&frame);
                PaintPartialStroke(p, toPixels, stroke, static_cast<double>(i) / steps, kInk);
            }
            take(std::move(held));
            held = {ToLevels(frame), i == steps ? kStrokePause : kFrameDelay};
            if (i == steps) base = frame;
        }
    }
    held.delay = kEndPause;
    take(std::move(held));
}

}  // namespace

Animation RenderAnimation(const StrokeData& strokes, int size) {
    Animation animation;
    if (strokes.empty() || size <= 0) return animation;
    animation.size = size;
    animation.palette = GreyPalette();
    DrawFrames(strokes, size,
               [&](AnimationFrame&& frame) { animation.frames.push_back(std::move(frame)); });
    return animation;
}

Bytes RenderAnimationGif(const StrokeData& strokes, int size) {
    if (strokes.empty() || size <= 0) return {};
    GifEncoder encoder(size, GreyPalette());
    bool ok = true;
    DrawFrames(strokes, size, [&](AnimationFrame&& frame) { ok = encoder.Add(frame) && ok; });
    return ok ? encoder.Finish() : Bytes();
}

Animation RenderGlyphStill(const std::vector<PathCommand>& outline, int size) {
    Animation animation;
    if (outline.empty() || size <= 0) return animation;
    animation.size = size;
    animation.palette = GreyPalette();
    const QRectF cell(0, 0, size, size);
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(kBackground);
    {
        QPainter p(&image);
        PaintGrid(p, cell, kGridFrame, kGridLines);
        // Nothing is left to write: the character stands finished.
        PaintStroke(p, GlyphTransform(cell), Stroke{outline, {}}, kInk);
    }
    animation.frames.push_back({ToLevels(image), kEndPause});
    return animation;
}
