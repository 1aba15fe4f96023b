// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The one audio output of the process, shared by the media-control layer and
// the MP3 player. Internal to the speech library.
#pragma once

// Opens SDL's audio and the mixer on first use and keeps them open; true when
// they are open. A failed open is tried again on the next call.
bool EnsureAudioDevice();
