// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The compact binary form of one character's strokes, as the database holds it.
//
// All numbers are little-endian. The blob is a u16 stroke count, then for each
// stroke: a u16 count of outline commands, a u16 count of median points, one
// byte per command ('M', 'L', 'Q', 'C' or 'Z'), then the points of the
// commands in order (1, 1, 2, 3 and 0 of them), then the median's points. A
// point is two i16 values, x and y, in sixteenths of a data unit.
#pragma once

#include "offline/strokes/stroke_data.h"
#include "text/types.h"

#include <optional>
#include <string_view>

// Data units are stored in sixteenths, so the box from -124 to 1024 fits an i16.
constexpr double kStrokeBlobScale = 16.0;

// Returns the blob of `strokes`; empty Bytes when a coordinate lies outside
// what an i16 holds (beyond +-2047 units), a count outside a u16, or there is
// no stroke.
Bytes EncodeStrokeBlob(const StrokeData& strokes);

// Returns the strokes of a blob made by EncodeStrokeBlob; nullopt for a blob
// that is cut, too long, holds an unknown command or a median of fewer than
// two points.
std::optional<StrokeData> DecodeStrokeBlob(std::string_view blob);
