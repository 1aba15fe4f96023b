// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The provider's encoders, read back by other decoders on Qt's offscreen
// platform. An animation through the GIF encoder gives, in giflib and in
// Qt's reader and QMovie, the frames it was given: a run of equal frames
// as one, its delays added (up to what 16 bits hold), each later frame only
// the rectangle that changed, the palette in the colour table; one it must
// refuse gives nothing. Any RGB through the PNG encoder comes back exactly
// from libpng and from Qt.
// Input: option byte 0, bit 0: PNG, else GIF.
//   GIF: byte 1 the side (1 + b % 48; 255: 220), byte 2 the colours (1 + b % 255),
//   three bytes a colour, then frames: an op byte (0: as before; 1: a
//   rectangle x, y, w, h and an index; 2: raw indexes, one byte a pixel,
//   the input repeated; bit 7 of the op: the last pixel an index past the
//   palette), then the delay, a signed 32-bit little-endian number.
//   PNG: bytes 1-2 the width (1 + v % 1024), byte 3 the height (1 + b % 128),
//   then the RGB bytes, the input repeated to fill the picture.
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "app/picturelimit.h"
#include "fuzz_input.h"
#include "gif_reading.h"
#include "offscreen_gui.h"
#include "offline/pictures/animation.h"
#include "offline/pictures/diagram.h"

namespace {

constexpr size_t kMaxFrames = 48;
constexpr int kLongestDelay = 65535;

struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    bool AtEnd() const { return at >= size; }
    int32_t Int32() {
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k) v |= uint32_t{Byte()} << (8 * k);
        return static_cast<int32_t>(v);
    }
    // n bytes from here, the rest of the input repeated when it is short.
    std::vector<unsigned char> Repeated(size_t n) {
        std::vector<unsigned char> out(n, 0);
        const size_t left = size - std::min(at, size);
        for (size_t i = 0; i < n && left > 0; ++i) out[i] = data[at + i % left];
        at += std::min(n, left);
        return out;
    }
};

// The frames a decoder should give back: each run of equal frames as one.
struct Shown {
    std::vector<unsigned char> pixels;
    long long delay = 0;
};

std::vector<Shown> Merged(const Animation& a) {
    std::vector<Shown> out;
    for (const AnimationFrame& f : a.frames) {
        if (!out.empty() && out.back().pixels == f.pixels)
            out.back().delay += f.delay;
        else
            out.push_back({f.pixels, f.delay});
    }
    return out;
}

// Qt's reader counts a delay under 20 ms as 100 ms.
int QtDelay(long long hundredths) {
    const int ms = static_cast<int>(std::min<long long>(hundredths, kLongestDelay)) * 10;
    return ms < 20 ? 100 : ms;
}

void CheckGif(const Animation& a, bool refused) {
    const Bytes gif = EncodeGif(a);
    if (refused) {
        FUZZ_CHECK(gif.empty());
        return;
    }
    FUZZ_CHECK(!gif.empty());
    const std::vector<Shown> shown = Merged(a);
    const auto side = static_cast<size_t>(a.size);
    const size_t colours = a.palette.size();

    const StoredGif stored = ReadWithGiflib(gif);
    FUZZ_CHECK(stored.read);
    FUZZ_CHECK(stored.width == a.size && stored.height == a.size);
    FUZZ_CHECK(stored.loopsForever);
    // A power of two with a spare entry above the palette for "unchanged".
    FUZZ_CHECK(stored.colours.size() >= colours + 1 && stored.colours.size() >= 2 &&
               stored.colours.size() <= 256 &&
               (stored.colours.size() & (stored.colours.size() - 1)) == 0 &&
               stored.colours.size() < 2 * (colours + 1));
    for (size_t i = 0; i < colours; ++i) FUZZ_CHECK(stored.colours[i] == a.palette[i]);
    FUZZ_CHECK(stored.frames.size() == shown.size());
    for (size_t f = 0; f < shown.size(); ++f) {
        const StoredFrame& s = stored.frames[f];
        FUZZ_CHECK(s.delay == std::min<long long>(shown[f].delay, kLongestDelay));
        FUZZ_CHECK(s.disposal == DISPOSE_DO_NOT);
        FUZZ_CHECK(s.composed == shown[f].pixels);
        if (f == 0) {
            FUZZ_CHECK(s.left == 0 && s.top == 0 && s.width == a.size && s.height == a.size);
            FUZZ_CHECK(s.transparent == NO_TRANSPARENT_COLOR);
            continue;
        }
        FUZZ_CHECK(s.transparent == static_cast<int>(colours));
        // The rectangle is the smallest that holds every pixel that changed.
        int left = a.size, top = a.size, right = -1, bottom = -1;
        for (size_t y = 0; y < side; ++y)
            for (size_t x = 0; x < side; ++x)
                if (shown[f].pixels[y * side + x] != shown[f - 1].pixels[y * side + x]) {
                    left = std::min(left, static_cast<int>(x));
                    right = std::max(right, static_cast<int>(x));
                    top = std::min(top, static_cast<int>(y));
                    bottom = std::max(bottom, static_cast<int>(y));
                }
        FUZZ_CHECK(s.left == left && s.top == top && s.width == right - left + 1 &&
                   s.height == bottom - top + 1);
    }

    FUZZ_CHECK(GifSizesAllowed(gif));
    const QtGif qt = ReadWithQt(gif);
    FUZZ_CHECK(qt.loopCount == -1);
    FUZZ_CHECK(qt.frames.size() == shown.size());
    std::vector<int> delays;
    for (size_t f = 0; f < shown.size(); ++f) {
        const QImage& image = qt.frames[f];
        FUZZ_CHECK(image.width() == a.size && image.height() == a.size);
        for (size_t y = 0; y < side; ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(static_cast<int>(y)));
            for (size_t x = 0; x < side; ++x) {
                const auto& c = a.palette[shown[f].pixels[y * side + x]];
                FUZZ_CHECK(qRed(row[x]) == c[0] && qGreen(row[x]) == c[1] && qBlue(row[x]) == c[2]);
            }
        }
        delays.push_back(QtDelay(shown[f].delay));
    }
    FUZZ_CHECK(qt.delays == delays);
    // What the program's own walk says Qt will wait.
    FUZZ_CHECK(GifFrameDelays(gif) == delays);
    // QMovie plays every frame, each for its delay less the time it took to decode.
    const std::vector<int> played = QMovieDelays(gif);
    FUZZ_CHECK(played.size() == delays.size());
    for (size_t f = 0; f < played.size(); ++f) FUZZ_CHECK(played[f] >= 0 && played[f] <= delays[f]);
}

void FuzzGif(Reader& in) {
    Animation a;
    const uint8_t sideByte = in.Byte();
    a.size = sideByte == 255 ? kAnimationSize : 1 + sideByte % 48;
    const size_t colours = 1 + in.Byte() % 255;
    for (size_t i = 0; i < colours; ++i) a.palette.push_back({in.Byte(), in.Byte(), in.Byte()});
    const size_t area = static_cast<size_t>(a.size) * static_cast<size_t>(a.size);
    bool refused = false;
    std::vector<unsigned char> pixels(area, 0);
    while (!in.AtEnd() && a.frames.size() < kMaxFrames) {
        const uint8_t op = in.Byte();
        switch (op & 3) {
            case 1: {
                const int x = in.Byte() % a.size, y = in.Byte() % a.size;
                const int w = 1 + in.Byte() % (a.size - x), h = 1 + in.Byte() % (a.size - y);
                const auto index = static_cast<unsigned char>(in.Byte() % colours);
                for (int r = y; r < y + h; ++r)
                    std::fill_n(pixels.begin() + r * a.size + x, w, index);
                break;
            }
            case 2:
                pixels = in.Repeated(area);
                for (unsigned char& p : pixels) p = static_cast<unsigned char>(p % colours);
                break;
            default:
                break;
        }
        AnimationFrame frame{pixels, in.Int32()};
        if (op & 0x80) {
            frame.pixels.back() = static_cast<unsigned char>(colours);
            refused = true;
        }
        refused = refused || frame.delay < 0;
        a.frames.push_back(std::move(frame));
    }
    CheckGif(a, refused || a.frames.empty());
}

void FuzzPng(Reader& in) {
    RgbImage image;
    const int wide = in.Byte() | in.Byte() << 8;
    image.width = 1 + wide % 1024;
    image.height = 1 + in.Byte() % 128;
    image.rgb = in.Repeated(static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 3);
    const Bytes png = EncodePng(image);
    FUZZ_CHECK(!png.empty());

    png_image read;
    std::memset(&read, 0, sizeof read);
    read.version = PNG_IMAGE_VERSION;
    FUZZ_CHECK(png_image_begin_read_from_memory(&read, png.data(), png.size()));
    FUZZ_CHECK(read.width == static_cast<png_uint_32>(image.width) &&
               read.height == static_cast<png_uint_32>(image.height));
    FUZZ_CHECK(read.format == PNG_FORMAT_RGB);
    std::vector<unsigned char> back(image.rgb.size());
    FUZZ_CHECK(png_image_finish_read(&read, nullptr, back.data(), 0, nullptr));
    FUZZ_CHECK(back == image.rgb);

    const QImage qt = QImage::fromData(png.data(), static_cast<int>(png.size()), "png")
                          .convertToFormat(QImage::Format_RGB888);
    FUZZ_CHECK(qt.width() == image.width && qt.height() == image.height);
    const size_t row = static_cast<size_t>(image.width) * 3;
    for (int y = 0; y < qt.height(); ++y)
        FUZZ_CHECK(std::memcmp(qt.constScanLine(y), image.rgb.data() + row * static_cast<size_t>(y),
                               row) == 0);

    // A buffer that does not match the size is refused.
    image.rgb.pop_back();
    FUZZ_CHECK(EncodePng(image).empty());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    StartOffscreenGui(argc, argv, "picture-encode");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in{data, size};
    if (in.Byte() & 1)
        FuzzPng(in);
    else
        FuzzGif(in);
    return 0;
}
