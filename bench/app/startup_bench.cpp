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
#include <string>
#include <vector>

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
    int fds[2];
    if (pipe(fds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const std::string fd = std::to_string(fds[1]);
    char* argv[] = {const_cast<char*>("Xvfb"),
                    const_cast<char*>("-displayfd"),
                    const_cast<char*>(fd.c_str()),
                    const_cast<char*>("-screen"),
                    const_cast<char*>("0"),
                    const_cast<char*>("1024x768x24"),
                    const_cast<char*>("-nolisten"),
                    const_cast<char*>("tcp"),
                    nullptr};
    const int spawned = posix_spawnp(pid, "Xvfb", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string number;
    char c;
    while (spawned == 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    return number.empty() ? std::string() : ":" + number;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s PROGRAM_PROBE MINIMAL_PROBE [RUNS]\n", argv[0]);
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
    const int runs = argc > 3 ? std::atoi(argv[3]) : 21;
    Measure(argv[1]);  // warm the page cache for both
    Measure(argv[2]);
    std::vector<double> appTimes, baseTimes, appPeaks, basePeaks;
    for (int i = 0; i < runs; ++i) {
        const Run app = Measure(argv[1]);
        const Run base = Measure(argv[2]);
        if (app.milliseconds < 0 || base.milliseconds < 0) {
            std::fprintf(stderr, "a probe did not report its window\n");
            break;
        }
        appTimes.push_back(app.milliseconds);
        baseTimes.push_back(base.milliseconds);
        appPeaks.push_back(double(app.peakKiB));
        basePeaks.push_back(double(base.peakKiB));
    }
    if (xvfb > 0) {
        kill(xvfb, SIGTERM);
        waitpid(xvfb, nullptr, 0);
    }
    if (appTimes.empty()) return 1;
    const double appTime = Median(appTimes), baseTime = Median(baseTimes);
    const double appPeak = *std::max_element(appPeaks.begin(), appPeaks.end());
    const double basePeak = *std::max_element(basePeaks.begin(), basePeaks.end());
    std::printf("platform: %s, %zu runs each, alternating\n",
                std::getenv("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "xcb",
                appTimes.size());
    std::printf(
        "start-up median: lindqua %.1f ms, minimal window %.1f ms, ratio %.2f (goal <= 1.30)\n",
        appTime, baseTime, appTime / baseTime);
    std::printf(
        "peak memory: lindqua %.0f KiB, minimal window %.0f KiB, ratio %.2f (goal <= 1.50)\n",
        appPeak, basePeak, appPeak / basePeak);
    return 0;
}
