// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The script language's escape() of a text, read as a single-quoted literal.
#pragma once

#include "text/types.h"

// "" when the literal is not valid (a line break, a final lone backslash).
Text ScriptEscape(const Text& text, bool unescapeBrackets = false, bool unescapePunctuation = false,
                  const Text& replacement = "");
