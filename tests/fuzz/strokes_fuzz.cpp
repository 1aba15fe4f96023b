// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Stroke blobs as the database holds them, and what is drawn from them, with
// coordinates anywhere an i16 reaches. A blob is taken exactly when a plain
// walk of its layout takes it, and one that decodes encodes to the same
// bytes. Its animation has the side asked for, the grey palette, a delay
// pattern of a start pause, each stroke's steps and pauses and an end pause,
// nothing darker than the strokes to come before the first stroke and no
// frame lighter than the first anywhere; its GIF is the same bytes however it
// is made and ends on the last frame. The diagram's cells are the largest
// that fit, centred, and nothing is drawn outside them.
// Input: byte 0 the animation's side (8 + b % 56; 255: 220), byte 1 the
// diagram's width (1 + 2b; 255: 352), byte 2 its height (1 + b; 255: 160),
// then the blob.
#include <algorithm>
#include <cmath>
#include <string_view>

#include "fuzz_input.h"
#include "gif_reading.h"
#include "offline/pictures/animation.h"
#include "offline/pictures/diagram.h"
#include "offline/strokes/stroke_blob.h"

namespace {

// Most strokes drawn per input: drawing is what takes the time.
constexpr size_t kMaxAnimated = 24;
constexpr size_t kMaxDiagrammed = 40;
constexpr int kGap = 4;
constexpr int kLevels = 15;

// Whether the blob is of the layout, walked one field at a time.
bool ReferenceTakes(std::string_view b) {
    size_t at = 0;
    auto u16 = [&](size_t* v) {
        if (b.size() - at < 2) return false;
        *v = static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
        at += 2;
        return true;
    };
    size_t strokes = 0;
    if (!u16(&strokes) || strokes == 0) return false;
    for (size_t s = 0; s < strokes; ++s) {
        size_t commands = 0, points = 0;
        if (!u16(&commands) || !u16(&points) || points < 2) return false;
        size_t commandPoints = 0;
        for (size_t c = 0; c < commands; ++c, ++at) {
            if (at >= b.size()) return false;
            const std::string_view ops = "MLQCZ";
            const size_t k = ops.find(b[at]);
            if (k == std::string_view::npos) return false;
            commandPoints += k == 4 ? 0 : k == 0 ? 1 : k;
        }
        const size_t bytes = (commandPoints + points) * 4;
        if (b.size() - at < bytes) return false;
        at += bytes;
    }
    return at == b.size();
}

// The delays read as: a start pause of 60, then per stroke its steps of 6
// ended by a pause of 24 (1 to 10 steps in all), the last pause 160 instead.
bool DelayPatternHolds(const Animation& a, size_t strokes) {
    const auto& f = a.frames;
    if (f.size() < 2 || f.front().delay != 60 || f.back().delay != 160) return false;
    size_t i = 1, groups = 0;
    while (i < f.size()) {
        int sixes = 0;
        while (i < f.size() && f[i].delay == 6) ++sixes, ++i;
        if (i == f.size()) return false;
        const bool last = i + 1 == f.size();
        if (f[i].delay != (last ? 160 : 24)) return false;
        if (sixes + 1 < 2 || sixes + 1 > 10) return false;
        ++i;
        ++groups;
    }
    return groups == strokes;
}

void CheckAnimation(const StrokeData& strokes, int side) {
    const Animation a = RenderAnimation(strokes, side);
    FUZZ_CHECK(a.size == side);
    FUZZ_CHECK(a.palette.size() == kLevels);
    for (int k = 0; k < kLevels; ++k) {
        const auto& c = a.palette[static_cast<size_t>(k)];
        FUZZ_CHECK(c[0] == c[1] && c[1] == c[2]);
        FUZZ_CHECK(std::abs(c[0] * (kLevels - 1) - k * 255) <= (kLevels - 1) / 2);
    }
    FUZZ_CHECK(DelayPatternHolds(a, strokes.size()));
    const size_t area = static_cast<size_t>(side) * static_cast<size_t>(side);
    const std::vector<unsigned char>& first = a.frames.front().pixels;
    for (const AnimationFrame& f : a.frames) {
        FUZZ_CHECK(f.pixels.size() == area);
        for (size_t i = 0; i < area; ++i) {
            FUZZ_CHECK(f.pixels[i] < kLevels);
            // Only ink is drawn over the first frame.
            FUZZ_CHECK(f.pixels[i] <= first[i]);
        }
    }
    // Before any stroke: white, the grid's greys and the light grey of strokes to come.
    for (unsigned char level : first) FUZZ_CHECK(level >= 11);

    const Bytes gif = RenderAnimationGif(strokes, side);
    FUZZ_CHECK(!gif.empty());
    FUZZ_CHECK(gif == EncodeGif(a));
    const StoredGif stored = ReadWithGiflib(gif);
    FUZZ_CHECK(stored.read && !stored.frames.empty());
    FUZZ_CHECK(stored.frames.back().composed == a.frames.back().pixels);
}

// The largest cell that fits, found by trying every side from the largest.
DiagramLayout ReferenceLayout(int count, int width, int height) {
    for (int cell = std::min(width, height); cell >= 1; --cell) {
        for (int columns = 1; columns <= count; ++columns) {
            const int rows = (count + columns - 1) / columns;
            const long long wide = static_cast<long long>(columns) * (cell + kGap) - kGap;
            if (wide > width) break;
            if (static_cast<long long>(rows) * (cell + kGap) - kGap > height) continue;
            return {cell, columns, rows, static_cast<int>((width - wide) / 2),
                    (height - (rows * (cell + kGap) - kGap)) / 2};
        }
    }
    return {};
}

void CheckLayout(int count, int width, int height) {
    const DiagramLayout got = LayOutDiagram(count, width, height);
    const DiagramLayout want = count > 0 ? ReferenceLayout(count, width, height) : DiagramLayout{};
    FUZZ_CHECK(got.cell == want.cell && got.columns == want.columns && got.rows == want.rows &&
               got.left == want.left && got.top == want.top);
}

void CheckDiagram(const StrokeData& strokes, int width, int height) {
    const RgbImage image = RenderStepDiagram(strokes, width, height);
    const DiagramLayout layout = LayOutDiagram(static_cast<int>(strokes.size()), width, height);
    if (layout.cell <= 0) {
        FUZZ_CHECK(image.width == 0 && image.rgb.empty());
        return;
    }
    FUZZ_CHECK(image.width == width && image.height == height);
    FUZZ_CHECK(image.rgb.size() == static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    auto inCell = [&](int x, int y) {
        const int cx = x - layout.left, cy = y - layout.top;
        if (cx < 0 || cy < 0) return false;
        const int column = cx / (layout.cell + kGap), row = cy / (layout.cell + kGap);
        if (column >= layout.columns || row >= layout.rows) return false;
        if (cx % (layout.cell + kGap) >= layout.cell || cy % (layout.cell + kGap) >= layout.cell)
            return false;
        return static_cast<size_t>(row * layout.columns + column) < strokes.size();
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (inCell(x, y)) continue;
            const unsigned char* p =
                &image.rgb[(static_cast<size_t>(y) * static_cast<size_t>(width) +
                            static_cast<size_t>(x)) *
                           3];
            FUZZ_CHECK(p[0] == 255 && p[1] == 255 && p[2] == 255);
        }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size, 3);
    const int side = in.Option(0) == 255 ? kAnimationSize : 8 + in.Option(0) % 56;
    const int width = in.Option(1) == 255 ? kDiagramWidth : 1 + 2 * in.Option(1);
    const int height = in.Option(2) == 255 ? kDiagramHeight : 1 + in.Option(2);
    const Bytes blobBytes = in.Rest();
    const std::string_view blob(reinterpret_cast<const char*>(blobBytes.data()), blobBytes.size());

    // Any count the blob's first field can say.
    if (blob.size() >= 2)
        CheckLayout(static_cast<unsigned char>(blob[0]) | static_cast<unsigned char>(blob[1]) << 8,
                    width, height);

    const auto strokes = DecodeStrokeBlob(blob);
    FUZZ_CHECK(strokes.has_value() == ReferenceTakes(blob));
    if (!strokes) return 0;
    const Bytes again = EncodeStrokeBlob(*strokes);
    FUZZ_CHECK(again == blobBytes);

    if (strokes->size() <= kMaxAnimated) CheckAnimation(*strokes, side);
    if (strokes->size() <= kMaxDiagrammed) CheckDiagram(*strokes, width, height);
    return 0;
}
