// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "http/headers.h"

#include "text/primitives.h"

Text CapitaliseWord(const Text& word) {
    if (word.empty()) return "";
    // Only a one-byte first character can be a letter; a lead byte stays as it is.
    if (static_cast<unsigned char>(word[0]) >= 0x80) return word;
    return TextToUpper(TextLeft(word, 1)) + TextMid(word, 2, TextLength(word));
}

Text NormaliseHeaderNames(const Text& headers) {
    Text out;
    for (const Text& line : TextSplit(headers, "\r\n")) {
        const int colon = TextFind(line, ":");
        if (colon == -1) continue;
        const Text name = TextLeft(line, colon - 1);
        Text newName;
        if (TextFind(name, "-") != -1) {
            const TextArray words = TextSplit(name, "-");
            for (size_t i = 0; i < words.size(); ++i) {
                if (i > 0) newName += "-";
                newName += CapitaliseWord(words[i]);
            }
        } else {
            newName = CapitaliseWord(name);
        }
        // A name ending in "-" loses its last piece in the split; the rest of
        // the line is taken from after the new name's length, which restores it.
        out += newName + TextMid(line, TextLength(newName) + 1, TextLength(line)) + "\r\n";
    }
    return TextLeft(out, TextLength(out) - 2);
}

Text HeaderValue(const Text& text) {
    const int colon = TextFind(text, ":");
    if (colon == -1) return "";
    return TextTrim(TextMid(text, colon + 1, TextLength(text)));
}
