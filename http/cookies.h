// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Cookie texts: items "name=value" separated by "; ".
#pragma once

#include "text/types.h"

// Folds newCookies into cookieText: the new items first, then the old items
// whose names the new ones do not use; "=deleted" items and exact repeats
// left out. Both texts are first tidied (trimmed, a final ";" given its
// space) and written back when their pointers are set: *cookieText receives
// the merged text, which is also returned; *newCookies its tidied form.
// A null pointer counts as "".
Text MergeCookies(Text* cookieText, Text* newCookies);

// The item's text before its first "=" (the whole item without one), trimmed.
Text CookieName(const Text& item);

// True when some item of list has exactly that name.
bool HasCookieName(const TextArray& list, const Text& name);

// text without the repeats of its separator-delimited pieces, first ones kept.
Text RemoveDuplicateItems(const Text& text, const Text& separator);
