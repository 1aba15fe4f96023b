// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The reading of a character said alone, chosen from what the sources say.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// What the sources say about one character; syllables are numbered
// ("dou1", "ma5").
struct ReadingEvidence {
    // Unihan kHanyuPinlu: readings with their counts in a corpus of
    // simplified text.
    std::vector<std::pair<std::string, std::uint64_t>> pinlu;
    // Unihan kMandarin: the customary reading, then Taiwan's if it differs.
    std::vector<std::string> mandarin;
    // CC-CEDICT's entries of the character alone in its own script, common
    // ones first.
    std::vector<std::string> cedict;
    // Neutral-tone readings that CC-CEDICT gives as a particle or an
    // interjection, words said on their own.
    std::vector<std::string> particles;
    // Full-tone readings of CC-CEDICT entries with a meaning of their own
    // (not a particle, a name or only "used in ...").
    std::vector<std::string> freeWords;
    // How much the character's words use each reading of `cedict`, weighted
    // by their frequency.
    std::vector<std::pair<std::string, std::uint64_t>> wordUse;
    // For a character of traditional text only (not itself a simplified
    // form): the share of each reading in traditional text (Rime's
    // terra_pinyin), where it weighs them.
    std::vector<std::pair<std::string, std::uint64_t>> traditionalShares;
};

// Returns the reading of the character alone: for a traditional character,
// the reading that has more than half of its share in traditional text if
// CC-CEDICT gives it the character (長 chang2, 90%); then the corpus counts,
// then the customary reading (the mainland's), then CC-CEDICT's entries, the
// one its words use most first; corpus counts of readings CC-CEDICT does not
// give the character in its own script are passed over. A full tone wins over
// the neutral tone, except for a particle whose customary reading is neutral
// and that no full tone reaches half the count of (吗 ma, 的 de, but 地 dì),
// and for a neutral reading without a full tone in use alone (们 men, 么 me).
// nullopt when nothing is known.
std::optional<std::string> ChooseReading(const ReadingEvidence& evidence);
