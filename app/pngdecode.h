// PNG decoding from memory through libpng's simplified interface.
#pragma once

#include <QImage>

#include "text/types.h"

// The image as 8-bit RGBA (any bit depth and colour type is converted); a null
// QImage when the data is not a PNG that libpng can read.
QImage DecodePng(const Bytes& data);
