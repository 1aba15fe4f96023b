#include "pngdecode.h"

#include <png.h>

#include <cstring>

QImage DecodePng(const Bytes& data) {
    if (data.empty()) return {};
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) return {};
    image.format = PNG_FORMAT_RGBA;
    // A header that claims a huge picture must not make us allocate it.
    constexpr png_uint_32 kMaxSide = 16384;
    if (image.width == 0 || image.height == 0 || image.width > kMaxSide ||
        image.height > kMaxSide) {
        png_image_free(&image);
        return {};
    }
    QImage result(static_cast<int>(image.width), static_cast<int>(image.height),
                  QImage::Format_RGBA8888);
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
