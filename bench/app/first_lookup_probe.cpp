// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The first look-up of a new process, which pays for whatever start-up left
// to first use: the program's start-up and window, then one OnLookupClicked
// of "中" against the hosts in the environment; prints its milliseconds and
// whether the words came.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>

#include <chrono>
#include <cstdio>

#include "app/controlnames.h"
#include "app/lookup.h"
#include "app/mainwindow.h"
#include "app/startup.h"

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    InitialiseProgram(application);
    MainWindow window;
    window.show();
    window.findChild<QLineEdit*>(kCharacterEditName)->setText(QStringLiteral("中"));
    const auto start = std::chrono::steady_clock::now();
    OnLookupClicked();
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const bool found = window.findChild<QLabel*>(kWordsLabelName)
                           ->text()
                           .startsWith(QStringLiteral("组词： [中0]"));
    std::printf("%.3f %d\n", ms, found ? 1 : 0);
    return found ? 0 : 1;
}
