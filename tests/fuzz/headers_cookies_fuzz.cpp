// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Header normalisation line by line, and MergeCookies: no deleted or repeated
// item, the new items first, the old ones the new do not name after them.
// Input: the fields headers, cookie text, new cookies.
#include <algorithm>
#include <optional>

#include "fuzz_input.h"
#include "http/cookies.h"
#include "http/headers.h"
#include "reference_walk.h"

namespace {

using reference::Find;
using reference::Split;
using reference::Trim;

Text NormalisedLine(const Text& line, size_t nameLength) {
    Text out = line;
    bool capital = true;  // at the name's first character and after each "-"
    for (size_t i = 0; i < nameLength; i += reference::CharLength(line, i)) {
        if (capital && out[i] >= 'a' && out[i] <= 'z') out[i] = static_cast<char>(out[i] - 32);
        capital = line[i] == '-';
    }
    return out;
}

void CheckHeaders(const Text& headers) {
    Text expected;
    for (const Text& line : Split(headers, "\r\n", std::nullopt)) {
        const int colon = Find(line, ":", std::nullopt, false);
        if (colon == -1) continue;
        expected += (expected.empty() ? "" : "\r\n") + NormalisedLine(line, colon - 1);
    }
    const Text normalised = NormaliseHeaderNames(headers);
    FUZZ_CHECK(normalised == expected);

    const int colon = Find(headers, ":", std::nullopt, false);
    FUZZ_CHECK(HeaderValue(headers) == (colon == -1 ? Text() : Trim(headers.substr(colon))));
}

Text Tidy(const Text& t) {
    Text tidy = Trim(t);
    if (tidy.ends_with(";")) tidy += " ";
    return tidy;
}

Text NameOf(const Text& item) {
    const int equals = Find(item, "=", std::nullopt, false);
    return Trim(equals == -1 ? item : item.substr(0, equals - 1));
}

bool IsDeletion(const Text& item) {
    return item.size() >= 8 && item.ends_with("=deleted");
}

void CheckCookies(const Text& oldText, const Text& newText) {
    Text cookies = oldText, fresh = newText;
    const Text merged = MergeCookies(&cookies, &fresh);
    FUZZ_CHECK(cookies == merged);
    FUZZ_CHECK(fresh == Tidy(newText));
    // A missing text counts as "".
    Text withNull = oldText, withEmpty = oldText, none;
    FUZZ_CHECK(MergeCookies(&withNull, nullptr) == MergeCookies(&withEmpty, &none));

    const TextArray items = Split(merged, "; ", std::nullopt);
    for (size_t i = 0; i < items.size(); ++i) {
        FUZZ_CHECK(!IsDeletion(items[i]));
        FUZZ_CHECK(std::find(items.begin(), items.begin() + i, items[i]) == items.begin() + i);
    }

    // What the items should be: the new ones, then the old ones of other names.
    TextArray list = Split(Tidy(newText), "; ", std::nullopt);
    for (const Text& item : Split(Tidy(oldText), "; ", std::nullopt))
        if (std::none_of(list.begin(), list.end(),
                         [&](const Text& k) { return NameOf(k) == NameOf(item); }))
            list.push_back(item);
    Text joined;
    for (const Text& item : list)
        if (!IsDeletion(item)) joined += item + "; ";
    if (!joined.empty()) joined.resize(joined.size() - 2);
    Text expected;
    TextArray kept;
    for (const Text& piece : Split(joined, "; ", std::nullopt)) {
        if (std::find(kept.begin(), kept.end(), piece) != kept.end()) continue;
        kept.push_back(piece);
        expected += (kept.size() > 1 ? "; " : "") + piece;
    }
    FUZZ_CHECK(merged == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size, 0);
    const Text headers = in.Field();
    const Text oldCookies = in.Field();
    const Text newCookies = in.Field();
    CheckHeaders(headers);
    CheckCookies(oldCookies, newCookies);
    CheckCookies(headers, oldCookies);
    return 0;
}
