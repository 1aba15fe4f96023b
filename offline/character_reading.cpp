// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "offline/character_reading.h"

#include <algorithm>

namespace {

using Counted = std::vector<std::pair<std::string, std::uint64_t>>;

// The readings most used first; equal counts keep their order.
std::vector<std::string> ByCount(Counted list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    std::vector<std::string> out;
    for (const auto& [syllable, count] : list) out.push_back(syllable);
    return out;
}

bool Neutral(const std::string& syllable) { return syllable.back() == '5'; }

}  // namespace

std::optional<std::string> ChooseReading(const ReadingEvidence& e) {
    // Unihan gives kHanyuPinlu to a traditional character only where its
    // simplified form stands for it alone (長, not 髮). kMandarin's first
    // value is the mainland's, the standard this tool teaches.
    std::vector<std::string> customary;
    if (!e.mandarin.empty()) customary = {e.mandarin.front()};
    // CC-CEDICT lists a character's readings in alphabetical order: its
    // words say which of them is in use.
    Counted entries;
    for (const std::string& s : e.cedict) {
        std::uint64_t n = 0;
        for (const auto& [w, count] : e.wordUse)
            if (w == s) n = count;
        entries.emplace_back(s, n);
    }
    const std::vector<std::vector<std::string>> sources = {ByCount(e.pinlu), customary,
                                                           ByCount(entries)};
    std::vector<std::string> order;
    for (const auto& list : sources)
        for (const std::string& s : list)
            if (std::find(order.begin(), order.end(), s) == order.end()) order.push_back(s);
    if (order.empty()) return std::nullopt;
    const std::string& first = order.front();
    if (!Neutral(first)) return first;
    // The neutral tone is said alone only for a particle, or where the
    // customary reading is neutral; and even then not when a full tone is in
    // common use on its own: a tenth of the count (子 zǐ), half of it
    // against a particle (地 dì, but 啊 a).
    const bool particle =
        std::find(e.particles.begin(), e.particles.end(), first) != e.particles.end();
    bool keep = customary.empty() ? particle : customary.front() == first;
    std::uint64_t neutralCount = 0;
    for (const auto& [s, n] : e.pinlu)
        if (s == first) neutralCount = n;
    for (const auto& [s, n] : e.pinlu)
        if (!Neutral(s) && neutralCount > 0 && n * (particle ? 2 : 10) >= neutralCount) keep = false;
    if (keep) return first;
    const auto full =
        std::find_if(order.begin(), order.end(), [](const std::string& s) { return !Neutral(s); });
    return full != order.end() ? *full : first;
}
