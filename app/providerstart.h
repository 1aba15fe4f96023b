// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The offline provider as the program sees it: its two sockets, and starting
// it when nothing answers there.
#pragma once

#include <functional>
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

// Makes sure the provider answers on `socketPath`: a provider whose HTTP
// socket does not begin an answer within three seconds (stopped, hung), or
// that has lost `socketPath`, is ended and replaced. When nothing answers, starts
// the lindqua-offline found beside the program (else at ../offline/ from its
// folder, the build tree) in a session of its own, detached from the window,
// and waits until it answers or ends. True when it answers. A start
// that fails is reported on stderr, with the provider's own first line, once
// for each different reason; one that served and was ended later is no
// failure to start.
// Safe from any thread; concurrent calls share one start.
bool EnsureProviderAnswers(const std::string& socketPath);

// For tests: the provider to start instead of the one found beside the program.
void SetProviderExecutable(const std::string& program);

// Called (from any thread) with each reason reported on stderr, once each.
void SetProviderFailureHook(std::function<void(const std::string& why)> hook);

// Runs EnsureProviderAnswers on a thread of its own, so start-up never waits.
void StartProviderInBackground(const std::string& socketPath);
