// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The offline provider as the program sees it: its two sockets, and starting
// it when nothing answers there.
#pragma once

#include <string>

// The provider's runtime folder and sockets, by the provider's own rule:
// $XDG_RUNTIME_DIR/lindqua/, else ${TMPDIR:-/tmp}/lindqua-runtime-<uid>/.
struct ProviderSockets {
    std::string folder;
    std::string http;   // folder + "/http.sock"
    std::string https;  // folder + "/https.sock"
};
ProviderSockets DefaultProviderSockets();

// "" when `folder` is missing or private (a real directory of this user, no
// access for others), else why no socket in it may be trusted.
std::string ForeignFolderReason(const std::string& folder);

// Whether a server accepts connections on the Unix socket at `path` (a
// connect that does not wait).
bool SocketAnswers(const std::string& path);

// Makes sure the provider answers on `socketPath`: when nothing does, starts
// the lindqua-offline found beside the program (else at ../offline/ from its
// folder, the build tree) in a session of its own, detached from the window,
// and waits until it answers or ends. True when it answers. The first start
// that fails is reported once on stderr, with the provider's own first line.
// Safe from any thread; concurrent calls share one start.
bool EnsureProviderAnswers(const std::string& socketPath);

// Runs EnsureProviderAnswers on a thread of its own, so start-up never waits.
void StartProviderInBackground(const std::string& socketPath);
