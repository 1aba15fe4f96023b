// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Recognising MP3 data before it is kept as a clip.
#pragma once

#include "text/types.h"

// True when bytes begin with an ID3v2 tag or an MPEG audio frame header
// (11 sync bits, a defined version and layer); false for empty data.
bool LooksLikeMp3(const Bytes& bytes);
