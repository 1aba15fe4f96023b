// Conversion of Bytes between named character sets, through a GBK Text.
#pragma once

#include <optional>

#include "text/types.h"

// fromCharset "" means "UTF-8", toCharset "" means "GBK". Empty on failure or
// for an unknown name.
Bytes DecodeCharset(const Bytes& bytes, const Text& fromCharset = "", const Text& toCharset = "",
                    std::optional<int> readPosition = std::nullopt);
