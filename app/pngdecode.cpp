// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/pngdecode.h"

#include <png.h>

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
    if (!PictureSizeAllowed(image.width, image.height)) {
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
