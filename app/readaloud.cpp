// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/readaloud.h"

#include "app/characterinput.h"
#include "speech/speak_text.h"

void OnReadAloudClicked() {
    const std::optional<Text> input = ReadCharacterInput();
    if (!input) return;
    SpeakText(*input);
}
