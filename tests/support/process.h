// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// A program run to its end, without a shell, for the tests of every folder:
// any program, or this very test program with some of its tests.
#pragma once

#include <sys/types.h>

#include <functional>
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

// This process's environment with extra ("NAME=value") added: an entry of
// extra replaces this process's of the same name.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& extra);

// Runs the tests of filter of this very test program again, in a process of
// its own with EnvironmentWith(extra): for libraries that a process loads
// once and configures at that moment.
Finished RunTestsInChild(const std::string& filter, const std::vector<std::string>& extra);

// Starts a helper that writes one line to a pipe it is told of (Xvfb's
// display, a bus's address): `argvWith` the pipe's descriptor, stderr on
// /dev/null. Returns that line, "" when it writes none; *pid is -1 when it
// could not start.
std::string StartAndReadLine(
    const std::function<std::vector<std::string>(const std::string& fd)>& argvWith, pid_t* pid);

// A program left running beside the test (a second process of the same
// user): its stdin a pipe whose end tells it to finish, its stdout read by
// FirstLine, its stderr the test's.
class RunningProcess {
public:
    explicit RunningProcess(const std::vector<std::string>& argv);
    // Ends its stdin and waits for it.
    ~RunningProcess();
    RunningProcess(const RunningProcess&) = delete;
    RunningProcess& operator=(const RunningProcess&) = delete;

    int Pid() const { return pid_; }
    // The first line it writes, without its newline; "" when it ends or a
    // minute passes first.
    std::string FirstLine();

private:
    int pid_ = -1;
    int in_ = -1;
    int out_ = -1;
};
