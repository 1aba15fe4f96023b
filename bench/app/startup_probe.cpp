// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The program's own start-up, with the shown probe.
#include "app/startup.h"
#include "shown_probe.h"

int main(int argc, char* argv[]) {
    return RunProgram(argc, argv, InstallShownProbe);
}
