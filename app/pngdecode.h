// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// PNG decoding from memory through libpng's simplified interface.
#pragma once

#include <QImage>

#include "text/types.h"

// The image in 8 bits a channel (any bit depth and colour type is converted):
// ARGB32, RGB32 when the PNG has no alpha, or 8-bit indexes with their colour
// table for a palette PNG whose colours libpng leaves as stored; a null QImage
// when the data is not a PNG that libpng can read.
QImage DecodePng(const Bytes& data);
