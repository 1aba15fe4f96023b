// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The input check that both commands run first.
#pragma once

#include <optional>

#include "text/types.h"

// Whether `text` is exactly one double-byte character of code page 936, read
// by its character walk: a lead byte from 0x81 to 0xFE, then a second byte
// from 0x40 to 0xFE other than 0x7F. 0x80 alone is the one-byte euro sign,
// so "€€" is two characters.
bool IsOneDoubleByteCharacter(const Text& text);

// `typed` without its spaces (ASCII and ideographic) when that is exactly
// one double-byte character; nothing otherwise.
std::optional<Text> CharacterOfInput(const Text& typed);

// The edit box's content without its spaces when it is exactly one
// double-byte character; otherwise shows "请输入正确的汉字！" and gives nothing.
std::optional<Text> ReadCharacterInput();
