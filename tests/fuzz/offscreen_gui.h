// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Qt's GUI on its offscreen platform, for the targets that decode pictures
// with Qt, in a runtime folder of their own.
#pragma once

#include <QGuiApplication>
#include <cstdlib>
#include <string>

inline void StartOffscreenGui(int* argc, char*** argv, const std::string& target) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::string runtime = "/tmp/lindqua-" + target + "-fuzz.XXXXXX";
    if (mkdtemp(runtime.data())) setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    new QGuiApplication(*argc, *argv);
}
