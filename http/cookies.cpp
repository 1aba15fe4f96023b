// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "http/cookies.h"

#include "text/primitives.h"

namespace {

Text Tidy(const Text& text) {
    Text t = TextTrim(text);
    if (TextRight(t, 1) == ";") t += " ";
    return t;
}

bool IsDeletion(const Text& item) {
    return TextRight(item, 8) == "=deleted";
}

}  // namespace

Text MergeCookies(Text* cookieText, Text* newCookies) {
    const Text old = Tidy(cookieText ? *cookieText : "");
    const Text fresh = Tidy(newCookies ? *newCookies : "");
    if (newCookies) *newCookies = fresh;
    TextArray items = TextSplit(fresh, "; ");
    for (const Text& item : TextSplit(old, "; ")) {
        // items grows here, so a second old item of one name is not carried over.
        if (!HasCookieName(items, CookieName(item))) items.push_back(item);
    }
    Text merged;
    for (const Text& item : items) {
        if (!IsDeletion(item)) merged += item + "; ";
    }
    merged = RemoveDuplicateItems(TextLeft(merged, TextLength(merged) - 2), "; ");
    if (cookieText) *cookieText = merged;
    return merged;
}

Text CookieName(const Text& item) {
    const int equals = TextFind(item, "=");
    return TextTrim(equals == -1 ? item : TextLeft(item, equals - 1));
}

bool HasCookieName(const TextArray& list, const Text& name) {
    for (const Text& item : list) {
        if (CookieName(item) == name) return true;
    }
    return false;
}

Text RemoveDuplicateItems(const Text& text, const Text& separator) {
    TextArray kept;
    for (const Text& piece : TextSplit(text, separator)) {
        bool seen = false;
        for (const Text& k : kept) {
            if (k == piece) {
                seen = true;
                break;
            }
        }
        if (!seen) kept.push_back(piece);
    }
    Text joined;
    for (const Text& piece : kept) joined += piece + separator;
    return TextLeft(joined, TextLength(joined) - TextLength(separator));
}
