// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// A small media-control layer: named playback devices driven by command
// strings. A device keeps its file's name; while it plays it holds one stream
// that decodes the file as it goes, mixed with every other device playing.
#pragma once

#include <string>

#include "text/types.h"

// Results of MediaCommand; 0 is success.
enum MediaResult {
    kMediaOk = 0,
    kMediaUnknownCommand = 1,  // not open, play or close, or malformed
    kMediaNoSuchDevice = 2,    // no open device bears the alias
    kMediaAliasInUse = 3,      // open with an alias already open
    kMediaCannotOpen = 4,      // the file is missing or is not audio
    kMediaNoAudio = 5,         // no audio output could be opened
    kMediaPlayFailed = 6,
};

// Carries out one command, GBK Text:
//   open "FILE" alias A   open FILE as a new device A, read up to its first
//                         audio frame (FILE may be unquoted
//                         when it holds no blank; without "alias" the device
//                         is named after FILE)
//   play A [wait]         start A from its beginning, or go on if it is
//                         playing; "wait" returns once it has played to the
//                         end. An ended device holds no decoder nor file.
//   close A | close all   stop and release A (or every device)
// Keywords are case-insensitive. Returns kMediaOk or the reason of failure.
int MediaCommand(const Text& command);

// "open" for a file named as the file system names it (bytes, not GBK): the
// device alias plays it as any other. Its result is MediaCommand's.
int MediaOpenSystemFile(const std::string& path, const Text& alias);
