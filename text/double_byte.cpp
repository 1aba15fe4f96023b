// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "text/double_byte.h"

#include "text/code_page.h"
#include "text/primitives.h"

bool IsDoubleByteText(const Text& text, bool usePattern) {
    const int n = TextLength(TextRemoveSpaces(text));
    if (n <= 1) return false;
    if (!usePattern) {
        // The first n bytes of the text as given, spaces included.
        for (int i = 1; i <= n; ++i) {
            if (CharCode(text, i) >= 0) return false;
        }
        return true;
    }
    // One or more characters, every one from U+4E00 to U+9FA5.
    const Bytes wide = StripWideTerminator(AnsiToWide(text));
    if (wide.empty()) return false;
    for (size_t i = 0; i + 1 < wide.size(); i += 2) {
        const unsigned unit = wide[i] | (wide[i + 1] << 8);
        if (unit < 0x4E00 || unit > 0x9FA5) return false;
    }
    return true;
}
