// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Character outlines from the installed fonts, for characters the stroke
// data does not hold: the Kai font first, then another installed Chinese
// font that has the character.
#pragma once

#include "offline/strokes/stroke_data.h"

#include <optional>
#include <string>
#include <vector>

// The family the outlines come from first (Debian's fonts-arphic-ukai).
constexpr const char* kKaiFamily = "AR PL UKai CN";

// Returns the outline of `c` in the Kai font, in the stroke data's box (1024
// units, y up from -124 to 900; a glyph narrower than the em square has its
// ink centred across it); nullopt when the font is not installed or has no glyph for `c`.
// The font is found and opened at the first call.
std::optional<std::vector<PathCommand>> KaiGlyphOutline(char32_t c);

// Returns the outline of `c` as KaiGlyphOutline does, or, when the Kai font
// lacks it, from the first font for simplified Chinese in fontconfig's order
// whose character set holds `c` (Debian's fonts-wqy-zenhei and, for twelve
// compatibility ideographs, fonts-wqy-microhei complete code page 936), drawn
// as large as Kai's ideographs; *family, when given, is set to the family it came from. Private-use
// characters come only from the Kai font, whose private-use glyphs are those
// of GB 18030 that code page 936 maps there; another font's mean something
// else. nullopt when no font has an outline for `c`.
std::optional<std::vector<PathCommand>> GlyphOutline(char32_t c, std::string* family = nullptr);
