// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/lookup.h"

#include "app/characterinput.h"
#include "app/controlnames.h"
#include "app/qtext.h"
#include "app/settings.h"
#include "app/windowops.h"
#include "http/web_request.h"
#include "text/charset.h"
#include "text/extract.h"
#include "text/primitives.h"
#include "text/script_escape.h"
#include "text/url_encode.h"

// The word extraction lets nested clicks run, so the handler keeps only its own
// copies (no widget pointers, no references into window state) across it.
static void LookUpStrokes(const Text& input) {
    const Text escaped =
        TextReplace(ScriptEscape(input), "%u", "", std::nullopt, std::nullopt, true);
    const Text strokeCode = TextToLower(escaped);
    const Text host = CurrentSettings().strokeHost;

    const Bytes animation = WebRequest(
        TextConcat({"http://", host, "/assets/bishun/animation/", strokeCode, "-bishun.gif"}));
    SetPicture(kAnimationBoxName, animation);

    const Bytes diagram = WebRequest(
        TextConcat({"http://", host, "/assets/bishun/stroke/", strokeCode, "-fenbu.png"}));
    SetPicture(kDiagramBoxName, diagram);
}

// What the caption may hold. A real page lists a few dozen words (the offline
// provider at most 40), the longest dictionary entry is 19 characters (38
// bytes), and words are plain text; a page past these bounds is hostile, and
// its overlapping pieces would make a caption that grows with the square of
// the markers. Longer pieces are left out; the search ends after the count.
constexpr int kMostWords = 1000;
constexpr int kLongestWordBytes = 256;

static void LookUpWords() {
    const Text term = TextRemoveSpaces(ReadEditText(kCharacterEditName));
    const Text encoded = UrlEncode(term, true, true);
    const Text url = TextConcat(
        {"https://", CurrentSettings().dictHost, "/s?wd=", encoded, "&device=pc&from=home"});
    const Text page = BytesToText(DecodeCharset(WebRequest(url)));

    TextArray words;
    TextBetweenAll(page, "cf=zuci&ptype=term\">", "</a>", words, false, kLongestWordBytes + 1, "",
                   "", false, false, 0, kMostWords);
    const int count = ArrayCount(words);
    if (count == 0) return;
    Text caption = QStringToText(QStringLiteral("组词："));
    for (const Text& word : words) caption.append(" [").append(word).append("]");
    SetLabelCaption(kWordsLabelName, caption);
}

void OnLookupClicked() {
    const std::optional<Text> input = ReadCharacterInput();
    if (!input) return;
    SetLabelCaption(kWordsLabelName, "");
    LookUpStrokes(*input);
    LookUpWords();
}
