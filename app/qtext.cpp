// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/qtext.h"

#include <bit>

#include "text/code_page.h"

// The wide Bytes of the text routines are UTF-16LE, Qt's strings are host order.
static_assert(std::endian::native == std::endian::little);

Text QStringToText(const QString& string) {
    if (string.isEmpty()) return {};
    const auto* begin = reinterpret_cast<const unsigned char*>(string.utf16());
    Bytes wide(begin, begin + string.size() * 2);
    return WideToAnsi(wide);
}

QString TextToQString(const Text& text) {
    if (text.empty()) return {};
    const Bytes wide = AnsiToWide(text, true);
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(wide.data()),
                              static_cast<qsizetype>(wide.size() / 2));
}
