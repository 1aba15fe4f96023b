// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "offline/data/reading_shares.h"

#include "common/unicode.h"

#include <optional>

namespace {

// The value of a run of one to three digits; nullopt for anything else.
std::optional<std::uint64_t> Digits(std::string_view text) {
    if (text.empty() || text.size() > 3) return std::nullopt;
    std::uint64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return n;
}

// "90%" or "60.26%" in hundredths of a percent, at most 100%; nullopt for
// anything else.
std::optional<std::uint64_t> Percent(std::string_view field) {
    if (field.empty() || field.back() != '%') return std::nullopt;
    field.remove_suffix(1);
    const size_t dot = field.find('.');
    const auto whole = Digits(field.substr(0, dot));
    if (!whole) return std::nullopt;
    std::uint64_t hundredths = 0;
    if (dot != std::string_view::npos) {
        const std::string_view part = field.substr(dot + 1);
        const auto digits = Digits(part);
        if (!digits || part.size() > 2) return std::nullopt;
        hundredths = part.size() == 1 ? *digits * 10 : *digits;
    }
    const std::uint64_t share = *whole * 100 + hundredths;
    if (share > 10000) return std::nullopt;
    return share;
}

// A lower-case syllable with a tone number 1-5.
bool Numbered(std::string_view s) {
    if (s.size() < 2 || s.size() > 7 || s.back() < '1' || s.back() > '5') return false;
    for (size_t i = 0; i + 1 < s.size(); ++i)
        if (s[i] < 'a' || s[i] > 'z') return false;
    return true;
}

}  // namespace

ReadingShares ParseReadingShares(std::string_view text) {
    ReadingShares out;
    bool entries = false;  // past the header
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        ++out.lines;
        if (!entries) {
            entries = line == "...";
            continue;
        }
        const size_t tab1 = line.find('\t');
        const size_t tab2 = tab1 == std::string_view::npos ? tab1 : line.find('\t', tab1 + 1);
        if (tab2 == std::string_view::npos) continue;
        const auto chars = DecodeUtf8(line.substr(0, tab1));
        const std::string_view syllable = line.substr(tab1 + 1, tab2 - tab1 - 1);
        const auto share = Percent(line.substr(tab2 + 1));
        if (!chars || chars->size() != 1 || !Numbered(syllable) || !share) continue;
        out.shares[(*chars)[0]].emplace_back(std::string(syllable), *share);
        ++out.taken;
    }
    return out;
}
