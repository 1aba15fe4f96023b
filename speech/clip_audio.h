// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Recognising MP3 data before it is kept as a clip.
#pragma once

#include "text/types.h"

// True when bytes begin with an ID3v2 tag or an MPEG audio frame header
// (11 sync bits, a defined version and layer); false for empty data.
bool LooksLikeMp3(const Bytes& bytes);

// True when body holds as many bytes as the Content-Length of the raw
// response headers announced (the first such line, name in any case); true
// when none was announced, false when the announced length is not a number.
bool ArrivedWhole(const Bytes& body, const Text& responseHeaders);

// The status code on the first line of raw response headers; 0 when the
// line is no HTTP status line.
int ResponseStatus(const Text& responseHeaders);

// Whether a fetched body may become a cached clip: a 200 answer whose
// transfer ended cleanly (transferEnded, as WebRequest reports it), with as
// many bytes as announced, holding MP3 that decodes to sound from start to
// end. A clip cut short, an error answer or a partial one would otherwise be
// played, and never fetched again.
bool IsWholeClip(const Bytes& body, const Text& responseHeaders, bool transferEnded);
