// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "text/host_name.h"

#include <algorithm>
#include <string_view>

#include "text/unicode_convert.h"

namespace {

bool IsAscii(const std::string& text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::optional<std::string> HostNameFromUtf8(const std::string& utf8) {
    // ASCII names go as they are: the name's own checks are the caller's.
    if (IsAscii(utf8)) return utf8;
    return IdnaToAscii(utf8);
}

std::optional<std::string> HostNameFromText(const Text& host) {
    if (IsAscii(host)) return host;
    std::u16string units;
    std::string utf8;
    if (!DecodeToUtf16(host, "GBK", units) || !EncodeFromUtf16(units, "UTF-8", utf8))
        return std::nullopt;
    return IdnaToAscii(utf8);
}
