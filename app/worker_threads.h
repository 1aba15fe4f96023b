// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Threads kept for the work the window waits on. A new thread costs more
// than a short exchange on it: its own start, and the TLS library's
// per-thread state (random generator, error queue) made anew.
#pragma once

#include <functional>

// Runs work on a kept thread that is idle, or on a new one kept afterwards
// when all are busy, and returns at once. Once work has returned and the
// thread is free for the next task, done runs on it: so whoever waits for
// done and then asks again finds that thread idle. The threads end when the
// program does.
void RunOnWorkerThread(std::function<void()> work, std::function<void()> done);
