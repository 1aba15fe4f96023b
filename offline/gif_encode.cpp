// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "offline/animation.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

namespace {

int AppendToBytes(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

struct Rect {
    int left = 0, top = 0, width = 0, height = 0;
};

// The smallest rectangle holding every pixel that differs; width 0 when none does.
Rect ChangedRect(const std::vector<unsigned char>& before, const std::vector<unsigned char>& after,
                 int size) {
    int left = size, top = size, right = -1, bottom = -1;
    for (int y = 0; y < size; ++y) {
        const size_t row = static_cast<size_t>(y) * static_cast<size_t>(size);
        for (int x = 0; x < size; ++x) {
            if (before[row + static_cast<size_t>(x)] != after[row + static_cast<size_t>(x)]) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (right < 0) return {};
    return {left, top, right - left + 1, bottom - top + 1};
}

bool PutControl(GifFileType* gif, int delay, int transparent) {
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = DISPOSE_DO_NOT;
    gcb.UserInputFlag = false;
    gcb.DelayTime = delay;
    gcb.TransparentColor = transparent;
    GifByteType extension[4];
    const size_t length = EGifGCBToExtension(&gcb, extension);
    return EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) ==
           GIF_OK;
}

bool PutLoop(GifFileType* gif) {
    static const char kNetscape[] = "NETSCAPE2.0";
    GifByteType loop[3] = {1, 0, 0};  // sub-block 1, repeat for ever
    return EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
           EGifPutExtensionBlock(gif, 11, kNetscape) == GIF_OK &&
           EGifPutExtensionBlock(gif, 3, loop) == GIF_OK && EGifPutExtensionTrailer(gif) == GIF_OK;
}

bool PutImage(GifFileType* gif, const Rect& r, const std::vector<unsigned char>& pixels) {
    if (EGifPutImageDesc(gif, r.left, r.top, r.width, r.height, false, nullptr) != GIF_OK)
        return false;
    std::vector<GifPixelType> line(static_cast<size_t>(r.width));
    for (int y = 0; y < r.height; ++y) {
        std::memcpy(line.data(),
                    pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(r.width),
                    line.size());
        if (EGifPutLine(gif, line.data(), r.width) != GIF_OK) return false;
    }
    return true;
}

// Colour-table size that giflib accepts: a power of two from 2 to 256.
int TableSize(size_t colours) {
    int n = 2;
    while (static_cast<size_t>(n) < colours) n *= 2;
    return n;
}

bool WriteAll(GifFileType* gif, const Animation& a) {
    const int size = a.size;
    const size_t area = static_cast<size_t>(size) * static_cast<size_t>(size);
    // One spare entry above the palette stands for "unchanged".
    const int transparent = static_cast<int>(a.palette.size());
    const int tableSize = TableSize(a.palette.size() + 1);
    std::vector<GifColorType> colours(static_cast<size_t>(tableSize), GifColorType{255, 255, 255});
    for (size_t i = 0; i < a.palette.size(); ++i)
        colours[i] = {a.palette[i][0], a.palette[i][1], a.palette[i][2]};
    ColorMapObject* map = GifMakeMapObject(tableSize, colours.data());
    if (!map) return false;
    EGifSetGifVersion(gif, true);
    const bool described = EGifPutScreenDesc(gif, size, size, 8, 0, map) == GIF_OK;
    GifFreeMapObject(map);
    if (!described || !PutLoop(gif)) return false;

    // Frames that change nothing only lengthen the one before them.
    struct Part {
        Rect rect;
        std::vector<unsigned char> pixels;
        int delay;
    };
    std::vector<Part> parts;
    const std::vector<unsigned char>* shown = nullptr;
    for (const AnimationFrame& f : a.frames) {
        if (f.pixels.size() != area || f.delay < 0) return false;
        if (!shown) {
            parts.push_back({{0, 0, size, size}, f.pixels, f.delay});
            shown = &f.pixels;
            continue;
        }
        const Rect r = ChangedRect(*shown, f.pixels, size);
        if (r.width == 0) {
            parts.back().delay += f.delay;
            continue;
        }
        Part part{r,
                  std::vector<unsigned char>(static_cast<size_t>(r.width) *
                                             static_cast<size_t>(r.height)),
                  f.delay};
        for (int y = 0; y < r.height; ++y) {
            for (int x = 0; x < r.width; ++x) {
                const size_t at = static_cast<size_t>(r.top + y) * static_cast<size_t>(size) +
                                  static_cast<size_t>(r.left + x);
                const unsigned char now = f.pixels[at];
                part.pixels[static_cast<size_t>(y) * static_cast<size_t>(r.width) +
                            static_cast<size_t>(x)] =
                    now == (*shown)[at] ? static_cast<unsigned char>(transparent) : now;
            }
        }
        parts.push_back(std::move(part));
        shown = &f.pixels;
    }
    for (size_t i = 0; i < parts.size(); ++i) {
        if (!PutControl(gif, parts[i].delay, i == 0 ? NO_TRANSPARENT_COLOR : transparent) ||
            !PutImage(gif, parts[i].rect, parts[i].pixels))
            return false;
    }
    return true;
}

}  // namespace

Bytes EncodeGif(const Animation& animation) {
    if (animation.frames.empty() || animation.size <= 0 || animation.palette.empty() ||
        animation.palette.size() > 255)
        return {};
    for (const AnimationFrame& f : animation.frames)
        for (unsigned char v : f.pixels)
            if (v >= animation.palette.size()) return {};
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, AppendToBytes, &error);
    if (!gif) return {};
    const bool ok = WriteAll(gif, animation);
    const bool closed = EGifCloseFile(gif, &error) == GIF_OK;
    if (!ok || !closed) return {};
    return out;
}
