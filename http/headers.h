// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Request header blocks: lines "Name: value" separated by CR LF.
#pragma once

#include "text/types.h"

// word with its first character upper-cased when it is an ASCII letter; "" for "".
Text CapitaliseWord(const Text& word);

// The block with every name in conventional capitalisation (the first letter
// and each letter after a "-" upper-cased, nothing lowered) and every line
// without ":" dropped; no trailing CR LF; "" when no line survives.
Text NormaliseHeaderNames(const Text& headers);

// Everything after the first ":" of text, trimmed; "" when there is no ":".
Text HeaderValue(const Text& text);
