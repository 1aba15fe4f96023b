// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The address a spoken clip is fetched from.
#pragma once

#include "speech/speak_text.h"

// The clip of `text` at the Speak service, or with useBaidu at the Baidu
// service; the text goes in UTF-8, the application id as it is.
Text SpeechServiceUrl(const SpeechServices& services, const Text& text, bool useBaidu);
