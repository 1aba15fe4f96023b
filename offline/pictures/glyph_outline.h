// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Character outlines from the installed Kai font, for characters the stroke
// data does not hold.
#pragma once

#include "offline/strokes/stroke_data.h"

#include <optional>
#include <vector>

// The family the outlines come from (Debian's fonts-arphic-ukai).
constexpr const char* kKaiFamily = "AR PL UKai CN";

// Returns the outline of `c` in the Kai font, in the stroke data's box (1024
// units, y up from -124 to 900); nullopt when the font is not installed or
// has no glyph for `c`. The font is found and opened at the first call.
std::optional<std::vector<PathCommand>> KaiGlyphOutline(char32_t c);
