// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// GoogleTest entry for window tests: one QApplication, started the way the
// program starts, for the whole process.
#include <gtest/gtest.h>

#include <QApplication>

#include "app/startup.h"

int main(int argc, char* argv[]) {
    ::testing::InitGoogleTest(&argc, argv);
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication application(argc, argv);
    InitialiseProgram(application);
    return RUN_ALL_TESTS();
}
