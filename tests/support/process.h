// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// A program run to its end, without a shell, for the tests of every folder.
#pragma once

#include <string>
#include <vector>

struct Finished {
    int status = -1;  // the exit status; -1 when it did not start or a signal ended it
    std::string out;  // what it wrote on stdout
    std::string err;  // and on stderr
};

// Runs argv (argv[0] looked up on PATH when it holds no '/') with stdin on
// /dev/null and waits for it. `environment` holds "NAME=value" entries;
// nullptr: this process's own.
Finished RunProcess(const std::vector<std::string>& argv,
                    const std::vector<std::string>* environment = nullptr);
