// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The "朗读" command: the character in the edit box, spoken.
#pragma once

// Bound to the click of 按钮2. Checks the input and hands the character to
// SpeakText, which plays it in the background; failures end in silence.
void OnReadAloudClicked();
