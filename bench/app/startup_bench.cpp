// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Start-up, from exec to the window painted, of the program against a minimal
// Qt Widgets program, alternating in one run; also their peak memory.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "support/process.h"

extern char** environ;

namespace {

struct Run {
    double milliseconds = -1;
    long peakKiB = 0;
};

Run Measure(const char* program) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    const std::string fdVariable = "LINDQUA_BENCH_FD=" + std::to_string(fds[1]);
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("LINDQUA_BENCH_FD=", 0) != 0) environment.emplace_back(*e);
    environment.push_back(fdVariable);
    std::vector<char*> env;
    for (std::string& e : environment) env.push_back(e.data());
    env.push_back(nullptr);
    char* argv[] = {const_cast<char*>(program), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program, &actions, nullptr, argv, env.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    Run run;
    char byte;
    if (spawned == 0 && read(fds[0], &byte, 1) == 1)
        run.milliseconds =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
    close(fds[0]);
    if (spawned == 0) {
        int status = 0;
        struct rusage usage {};
        wait4(pid, &status, 0, &usage);
        run.peakKiB = usage.ru_maxrss;
    }
    return run;
}

// A private X server for the measurement when none is given: the program's
// real platform. Its display, or "" when Xvfb cannot start.
std::string StartXvfb(pid_t* pid) {
    const std::string number = StartAndReadLine(
        [](const std::string& fd) {
            return std::vector<std::string>{"Xvfb", "-displayfd",  fd,          "-screen",
                                            "0",    "1024x768x24", "-nolisten", "tcp"};
        },
        pid);
    return number.empty() ? std::string() : ":" + number;
}

// A private session bus for the measurement when none is given, as every
// desktop session has one: without it, the first widget with a text makes Qt's
// accessibility bridge ask for the bus, and libdbus starts dbus-launch to make
// one, a cost no desktop user pays. Its address, or "" when it cannot start.
std::string StartSessionBus(pid_t* pid) {
    return StartAndReadLine(
        [](const std::string& fd) {
            return std::vector<std::string>{"dbus-daemon", "--session", "--nofork",
                                            "--print-address=" + fd};
        },
        pid);
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

struct Series {
    std::vector<double> times;
    long peak = 0;
    bool failed = false;
    void Add(const Run& run) {
        failed = failed || run.milliseconds < 0;
        times.push_back(run.milliseconds);
        peak = std::max(peak, run.peakKiB);
    }
};

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s PROGRAM_PROBE MINIMAL_PROBE [MINIMAL_LINKED_PROBE]\n",
                     argv[0]);
        return 2;
    }
    pid_t xvfb = -1;
    if (!std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) {
        const std::string display = StartXvfb(&xvfb);
        if (display.empty())
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        else
            setenv("DISPLAY", display.c_str(), 1);
    }
    pid_t bus = -1;
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
        const std::string address = StartSessionBus(&bus);
        if (!address.empty()) setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    }
    const char* runsVariable = std::getenv("LINDQUA_BENCH_RUNS");
    const int runs = runsVariable ? std::max(1, std::atoi(runsVariable)) : 21;
    std::vector<const char*> programs(argv + 1, argv + std::min(argc, 4));
    std::vector<Series> series(programs.size());
    for (const char* program : programs) Measure(program);  // warm the page cache
    for (int i = 0; i < runs; ++i)
        for (size_t p = 0; p < programs.size(); ++p) series[p].Add(Measure(programs[p]));
    if (bus > 0) {
        kill(bus, SIGTERM);
        waitpid(bus, nullptr, 0);
    }
    if (xvfb > 0) {
        kill(xvfb, SIGTERM);
        waitpid(xvfb, nullptr, 0);
    }
    for (const Series& s : series)
        if (s.failed) {
            std::fprintf(stderr, "a probe did not report its window\n");
            return 1;
        }
    const double app = Median(series[0].times), base = Median(series[1].times);
    std::printf(
        "start-up, exec to first paint; platform %s, session bus %s, %d runs each, alternating\n",
        std::getenv("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "xcb (Xvfb)",
        bus > 0                                   ? "private"
        : std::getenv("DBUS_SESSION_BUS_ADDRESS") ? "given"
                                                  : "none",
        runs);
    std::printf("median: lindqua %.1f ms, minimal window %.1f ms, ratio %.2f (goal <= 1.20)\n", app,
                base, app / base);
    std::printf("peak memory: lindqua %ld KiB, minimal window %ld KiB, ratio %.2f (goal <= 1.30)\n",
                series[0].peak, series[1].peak, double(series[0].peak) / double(series[1].peak));
    if (series.size() > 2) {
        const double linked = Median(series[2].times);
        std::printf(
            "minimal window loading the program's libraries: %.1f ms, %ld KiB; ratio of lindqua to "
            "it %.2f time, %.2f memory\n",
            linked, series[2].peak, app / linked, double(series[0].peak) / double(series[2].peak));
    }
    return 0;
}
