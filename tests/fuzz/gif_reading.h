// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// A GIF read back by two decoders, for the targets to hold an encoder's
// output against: giflib, frame by frame as stored, and Qt's reader, which
// gives each frame composed over the ones before it.
#pragma once

#include <gif_lib.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QMovie>
#include <array>
#include <cstring>
#include <vector>

#include "text/types.h"

// One image as stored: its rectangle, indexes, control block and the
// picture after it is drawn over the one before.
struct StoredFrame {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<unsigned char> indexes;
    int delay = -1;        // hundredths; -1 without a control block
    int transparent = -1;  // NO_TRANSPARENT_COLOR when none
    int disposal = -1;
    std::vector<unsigned char> composed;  // screen indexes after this frame
};

struct StoredGif {
    bool read = false;
    int width = 0, height = 0;
    std::vector<std::array<unsigned char, 3>> colours;  // the global table
    bool loopsForever = false;  // a NETSCAPE2.0 block with a loop count of 0
    std::vector<StoredFrame> frames;
};

namespace gif_reading {

struct Source {
    const Bytes* data;
    size_t at;
};

inline int ReadFromBytes(GifFileType* gif, GifByteType* to, int length) {
    auto* s = static_cast<Source*>(gif->UserData);
    const size_t n = std::min(static_cast<size_t>(length), s->data->size() - s->at);
    std::memcpy(to, s->data->data() + s->at, n);
    s->at += n;
    return static_cast<int>(n);
}

inline bool LoopsForever(const SavedImage& image) {
    for (int k = 0; k + 1 < image.ExtensionBlockCount; ++k) {
        const ExtensionBlock& a = image.ExtensionBlocks[k];
        const ExtensionBlock& b = image.ExtensionBlocks[k + 1];
        if (a.Function == APPLICATION_EXT_FUNC_CODE && a.ByteCount == 11 &&
            std::memcmp(a.Bytes, "NETSCAPE2.0", 11) == 0 && b.ByteCount == 3 && b.Bytes[0] == 1 &&
            b.Bytes[1] == 0 && b.Bytes[2] == 0)
            return true;
    }
    return false;
}

}  // namespace gif_reading

// The GIF as giflib reads it; read is false when giflib refuses it.
inline StoredGif ReadWithGiflib(const Bytes& data) {
    StoredGif out;
    gif_reading::Source source{&data, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&source, gif_reading::ReadFromBytes, &error);
    if (!gif) return out;
    if (DGifSlurp(gif) != GIF_OK) {
        DGifCloseFile(gif, &error);
        return out;
    }
    out.read = true;
    out.width = gif->SWidth;
    out.height = gif->SHeight;
    if (gif->SColorMap)
        for (int i = 0; i < gif->SColorMap->ColorCount; ++i) {
            const GifColorType& c = gif->SColorMap->Colors[i];
            out.colours.push_back({c.Red, c.Green, c.Blue});
        }
    std::vector<unsigned char> screen(static_cast<size_t>(out.width) * static_cast<size_t>(out.height),
                                      0);
    for (int f = 0; f < gif->ImageCount; ++f) {
        const SavedImage& image = gif->SavedImages[f];
        if (f == 0) out.loopsForever = gif_reading::LoopsForever(image);
        StoredFrame frame;
        frame.left = image.ImageDesc.Left;
        frame.top = image.ImageDesc.Top;
        frame.width = image.ImageDesc.Width;
        frame.height = image.ImageDesc.Height;
        frame.indexes.assign(image.RasterBits,
                             image.RasterBits + static_cast<size_t>(frame.width) *
                                                    static_cast<size_t>(frame.height));
        GraphicsControlBlock gcb;
        if (DGifSavedExtensionToGCB(gif, f, &gcb) == GIF_OK) {
            frame.delay = gcb.DelayTime;
            frame.transparent = gcb.TransparentColor;
            frame.disposal = gcb.DisposalMode;
        }
        for (int y = 0; y < frame.height; ++y)
            for (int x = 0; x < frame.width; ++x) {
                const int sx = frame.left + x, sy = frame.top + y;
                const unsigned char index =
                    frame.indexes[static_cast<size_t>(y) * static_cast<size_t>(frame.width) +
                                  static_cast<size_t>(x)];
                if (sx < out.width && sy < out.height && index != frame.transparent)
                    screen[static_cast<size_t>(sy) * static_cast<size_t>(out.width) +
                           static_cast<size_t>(sx)] = index;
            }
        frame.composed = screen;
        out.frames.push_back(std::move(frame));
    }
    DGifCloseFile(gif, &error);
    return out;
}

// The frames Qt's GIF reader gives, as RGB32, with their delays in milliseconds.
struct QtGif {
    int loopCount = 0;
    std::vector<QImage> frames;
    std::vector<int> delays;
};

inline QtGif ReadWithQt(const Bytes& data) {
    QByteArray bytes(reinterpret_cast<const char*>(data.data()),
                     static_cast<qsizetype>(data.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "gif");
    QtGif out;
    out.loopCount = reader.loopCount();
    while (reader.canRead()) {
        const QImage frame = reader.read();
        if (frame.isNull()) break;
        out.frames.push_back(frame.convertToFormat(QImage::Format_RGB32));
        out.delays.push_back(reader.nextImageDelay());
    }
    return out;
}

// The delay, in milliseconds, that a QMovie waits after each frame, once through.
inline std::vector<int> QMovieDelays(const Bytes& data) {
    QByteArray bytes(reinterpret_cast<const char*>(data.data()),
                     static_cast<qsizetype>(data.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QMovie movie(&buffer, "gif");
    std::vector<int> delays;
    while (movie.jumpToNextFrame()) {
        delays.push_back(movie.nextFrameDelay());
        if (movie.currentFrameNumber() + 1 >= movie.frameCount()) break;
    }
    return delays;
}
