// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "text/extract.h"

#include <cstdint>

#include "text/primitives.h"

namespace {
// "#引号" in code page 936.
const Text kQuotePlaceholder = "#\xD2\xFD\xBA\xC5";
}  // namespace

int TextBetweenAll(const Text& text, const Text& front, const Text& back, TextArray& results,
                   bool ignoreCase, int maxLength, const Text& prefix, const Text& suffix,
                   bool includeFront, bool includeBack, int start) {
    results.clear();
    // An empty front would be found at every position and never move on.
    if (front.empty()) return 0;
    int pos = start;
    for (;;) {
        const int f = TextFind(text, front, pos, ignoreCase);
        if (f == -1) break;
        pos = f + TextLength(front);
        const int b = TextFind(text, back, pos, ignoreCase);
        if (b == -1) break;
        // The item is front, prefix, piece, suffix and back, joined in one buffer.
        const size_t pieceLength = static_cast<size_t>(b - pos);
        Text item;
        item.reserve((includeFront ? front.size() : 0) + prefix.size() + pieceLength +
                     suffix.size() + (includeBack ? back.size() : 0));
        if (includeFront) item += front;
        item += prefix;
        item.append(text, static_cast<size_t>(pos) - 1, pieceLength);
        item += suffix;
        if (includeBack) item += back;
        if (maxLength == 0 || TextLength(item) < maxLength) results.push_back(std::move(item));
        ProcessEvents();
        ProcessEvents();
        ProcessEvents();
        // The next front is looked for right after this front, so pieces may overlap.
    }
    return ArrayCount(results);
}

Text TextBetween(const Text& text, const Text& front, const Text& back, int start,
                 bool ignoreCase) {
    const Text f = TextReplace(front, kQuotePlaceholder, "\"", std::nullopt, std::nullopt, true);
    const Text b = TextReplace(back, kQuotePlaceholder, "\"", std::nullopt, std::nullopt, true);
    const int p = TextFind(text, f, start, ignoreCase);
    if (p == -1) return {};
    const int q = p + TextLength(f);
    const int e = TextFind(text, b, q, ignoreCase);
    if (e == -1) return {};
    return TextMid(text, q, e - q);
}

Text TextBefore(const Text& text, const Text& marker, int start, bool ignoreCase) {
    const int64_t length = TextLength(text);
    int p;
    if (start < 0) {
        int64_t k = -static_cast<int64_t>(start);
        if (k == 1) k = 0;
        const int64_t from = length - k + 1;
        p = TextFindReverse(text, marker, static_cast<int>(from < INT32_MIN ? INT32_MIN : from),
                            ignoreCase);
    } else {
        p = TextFind(text, marker, start == 0 ? 1 : start, ignoreCase);
    }
    if (p == -1) return {};
    return TextLeft(text, p - 1);
}
