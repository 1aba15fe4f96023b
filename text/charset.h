// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Conversion of Bytes between named character sets, through a GBK Text.
#pragma once

#include <optional>

#include "text/types.h"

// Decodes bytes in fromCharset ("" means "UTF-8"), dropping a leading
// byte-order mark, passes the characters through a 936 Text (what 936 cannot
// hold becomes "?", a zero character ends it) and encodes them in toCharset
// ("" means "GBK"); "UTF-8" and "Unicode" (UTF-16LE) output starts with its
// byte-order mark. readPosition skips that many output bytes. Empty on failure,
// for an unknown name or a negative readPosition.
Bytes DecodeCharset(const Bytes& bytes, const Text& fromCharset = "", const Text& toCharset = "",
                    std::optional<int> readPosition = std::nullopt);
