// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/lookup.h"

#include "app/characterinput.h"
#include "app/controlnames.h"
#include "app/lookup_steps.h"
#include "app/qtext.h"
#include "app/settings.h"
#include "app/windowops.h"
#include "http/web_request.h"
#include "text/primitives.h"

// The word extraction lets nested clicks run, so the handler keeps only its own
// copies (no widget pointers, no references into window state) across it.
static void LookUpStrokes(const Text& input) {
    const Text host = CurrentSettings().strokeHost;
    SetPicture(kAnimationBoxName, WebRequest(AnimationAddress(host, input)));
    SetPicture(kDiagramBoxName, WebRequest(DiagramAddress(host, input)));
}

static void LookUpWords() {
    const Text term = TextRemoveSpaces(ReadEditText(kCharacterEditName));
    const TextArray words = WordsOfPage(WebRequest(WordsAddress(CurrentSettings().dictHost, term)));
    if (words.empty()) return;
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
