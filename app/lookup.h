// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The "查" command: stroke pictures and related words of one character.
#pragma once

// Bound to the click of 按钮1. Checks the input, clears the label, fetches the
// stroke animation and diagram into the two picture boxes, then the
// dictionary page, and shows the words built with the character in the label.
// Failed fetches leave blank pictures and an empty label.
void OnLookupClicked();
