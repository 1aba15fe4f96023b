// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The baseline: a minimal Qt Widgets program showing an empty 576 x 280 window.
#include <QApplication>
#include <QWidget>

#include "shown_probe.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    InstallShownProbe(application);
    QWidget window;
    window.resize(576, 280);
    window.show();
    return application.exec();
}
