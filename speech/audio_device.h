// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The one audio output of the process and the clips playing on it, shared by
// the media-control layer and the MP3 player. Internal to the speech library;
// SDL is loaded and the output opened on first use, and it stays open.
#pragma once

#include <cstdint>

struct Mp3Stream;

// A clip playing on the output; 0 is none.
using VoiceId = uint64_t;

// Opens the output on first use; true when it is open. A failed open is tried
// again on the next call (a missing library is not).
bool EnsureAudioDevice();

// Plays stream, mixed with whatever else plays. The output owns the stream
// from here on and closes it at its end or at StopVoice; 0 (stream closed)
// when there is no output.
VoiceId StartVoice(Mp3Stream* stream);

// True until the clip has played to its end or been stopped.
bool VoicePlaying(VoiceId voice);

// Stops the clip and closes its stream; a clip that has ended is ignored.
void StopVoice(VoiceId voice);
