// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/pngdecode.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "app/picturelimit.h"

namespace {

uint32_t BigEndian32(const unsigned char* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Whether libpng takes the stored colours as they are: no colour profile and
// no gamma but sRGB's 1/2.2. Only then does a palette read as a colour map give
// the very colours that reading pixel by pixel gives.
bool ColoursAsStored(const Bytes& data) {
    constexpr uint32_t kSrgbGamma = 45455;  // 1/2.2, as a gAMA chunk holds it
    size_t at = 8;                          // past the signature
    while (data.size() - at >= 12) {
        const uint32_t length = BigEndian32(&data[at]);
        const std::string_view type(reinterpret_cast<const char*>(&data[at + 4]), 4);
        if (type == "IDAT") return true;
        if (type == "sRGB" || type == "iCCP") return false;
        if (type == "gAMA" && (length != 4 || BigEndian32(&data[at + 8]) != kSrgbGamma))
            return false;
        if (length > data.size() - at - 12) return false;
        at += 12 + length;
    }
    return false;
}

// How many bytes the picture's rows inflate to: a filter byte and the packed
// samples of each row, over the seven passes when it is interlaced. 0 for a
// header that is not one.
uint64_t RowBytesInflated(const Bytes& data) {
    if (data.size() < 8 + 8 + 13 || BigEndian32(&data[8]) != 13 ||
        std::string_view(reinterpret_cast<const char*>(&data[12]), 4) != "IHDR")
        return 0;
    const uint64_t width = BigEndian32(&data[16]), height = BigEndian32(&data[20]);
    const unsigned depth = data[24], colourType = data[25], interlaced = data[28];
    const unsigned channels = colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
    auto rows = [&](uint64_t w, uint64_t h) {
        return w == 0 || h == 0 ? 0 : h * (1 + (w * channels * depth + 7) / 8);
    };
    if (interlaced == 0) return rows(width, height);
    struct Pass {
        uint64_t x, y, dx, dy;
    };
    constexpr Pass kAdam7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                               {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    uint64_t total = 0;
    for (const Pass& p : kAdam7) {
        const uint64_t w = width > p.x ? (width - p.x + p.dx - 1) / p.dx : 0;
        const uint64_t h = height > p.y ? (height - p.y + p.dy - 1) / p.dy : 0;
        total += rows(w, h);
    }
    return total;
}

// Whether the compressed pixel data goes on past the last row by more than a
// real encoder leaves there (the end of the stream and its check value).
// libpng reads such data to its end after the last row, however far it
// inflates: 60 MB can hold some 60 GB.
bool InflatesPastItsRows(const Bytes& data) {
    constexpr uint64_t kSlack = 1 << 20;
    const uint64_t rows = RowBytesInflated(data);
    if (rows == 0) return false;  // libpng judges the header itself
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return false;
    // Only the lengths matter here; libpng checks the stream's sum itself.
    inflateValidate(&stream, 0);
    static thread_local unsigned char scratch[1 << 16];
    uint64_t inflated = 0, consumedAtRows = 0, consumed = 0;
    bool seenData = false, past = false, done = false;
    size_t at = 8;
    while (!done && data.size() - at >= 12) {
        const uint32_t length = BigEndian32(&data[at]);
        const std::string_view type(reinterpret_cast<const char*>(&data[at + 4]), 4);
        if (length > data.size() - at - 12) break;
        if (type != "IDAT") {
            if (seenData) break;  // the pixel data has ended
            at += 12 + length;
            continue;
        }
        seenData = true;
        stream.next_in = const_cast<unsigned char*>(&data[at + 8]);
        stream.avail_in = length;
        while (stream.avail_in > 0) {
            stream.next_out = scratch;
            stream.avail_out = sizeof scratch;
            const unsigned before = stream.avail_in;
            const int result = inflate(&stream, Z_NO_FLUSH);
            inflated += sizeof scratch - stream.avail_out;
            consumed += before - stream.avail_in;
            if (inflated < rows) consumedAtRows = consumed;
            if (result != Z_OK) {
                done = true;  // the stream's end, or damage that libpng reports itself
                break;
            }
            if (inflated > rows + kSlack || consumed - consumedAtRows > kSlack) {
                past = true;
                done = true;
                break;
            }
        }
        at += 12 + length;
    }
    inflateEnd(&stream);
    return past;
}

// A palette picture as its indexes and colour table, which showing it expands
// once; empty when libpng cannot read it.
QImage ReadColourMapped(png_image& image) {
    image.format = PNG_FORMAT_RGBA_COLORMAP;
    QImage result(static_cast<int>(image.width), static_cast<int>(image.height),
                  QImage::Format_Indexed8);
    unsigned char colourMap[PNG_IMAGE_MAXIMUM_COLORMAP_COMPONENTS(PNG_FORMAT_RGBA_COLORMAP)];
    if (result.isNull() ||
        !png_image_finish_read(&image, nullptr, result.bits(),
                               static_cast<png_int_32>(result.bytesPerLine()), colourMap))
        return {};
    // Indexes beyond the palette read as opaque black, as libpng's own
    // expansion of a palette gives them.
    QList<QRgb> table(256, qRgba(0, 0, 0, 255));
    for (qsizetype i = 0; i < std::min<qsizetype>(image.colormap_entries, 256); ++i) {
        const unsigned char* c = colourMap + 4 * i;
        table[i] = qRgba(c[0], c[1], c[2], c[3]);
    }
    result.setColorTable(table);
    return result;
}

}  // namespace

QImage DecodePng(const Bytes& data) {
    if (data.empty()) return {};
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) return {};
    // A header that claims a huge picture must not make us allocate it.
    if (!PictureSizeAllowed(image.width, image.height) || InflatesPastItsRows(data)) {
        png_image_free(&image);
        return {};
    }
    // 16-bit samples without gamma information are sRGB like 8-bit ones, not
    // linear light: mid-grey stays mid-grey.
    image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    if ((image.format & PNG_FORMAT_FLAG_COLORMAP) != 0 && ColoursAsStored(data)) {
        QImage result = ReadColourMapped(image);
        png_image_free(&image);
        return result;
    }
    // Read straight into the 32-bit layout that pixmaps draw from, so that
    // showing the picture converts nothing; opaque pictures get alpha 255.
    const bool alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    image.format = std::endian::native == std::endian::little ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;
    QImage result(static_cast<int>(image.width), static_cast<int>(image.height),
                  alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (result.isNull()) {
        png_image_free(&image);
        return {};
    }
    const auto stride = static_cast<png_int_32>(result.bytesPerLine());
    if (!png_image_finish_read(&image, nullptr, result.bits(), stride, nullptr)) {
        png_image_free(&image);
        return {};
    }
    return result;
}
