// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/startup.h"

int main(int argc, char* argv[]) {
    return RunProgram(argc, argv);
}
