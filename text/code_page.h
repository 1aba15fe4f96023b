// Conversion between code pages (936 GBK, 65001 UTF-8, 0 the locale's set) and
// UTF-16LE "wide" Bytes.
#pragma once

#include "text/types.h"

// Wide Bytes ending in one zero unit; the input ends at its first zero byte;
// empty for empty input or an unknown code page.
Bytes MultiByteToWide(const Bytes& bytes, int codePage);
Bytes AnsiToWide(const Text& text, bool noTerminator = false);
Bytes StripWideTerminator(const Bytes& bytes, bool addTerminator = false);
// Bytes in codePage without a terminating zero; empty on failure.
Bytes WideToMultiByte(const Bytes& bytes, int codePage);
Text WideToText(const Bytes& bytes, int codePage = 0);
Text WideToAnsi(const Bytes& bytes);
Bytes AnsiToUtf8(const Text& text);
