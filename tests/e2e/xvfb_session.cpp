#include "xvfb_session.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

extern char** environ;

namespace {

std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
            const posix_spawn_file_actions_t* actions) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> env;
    for (const std::string& e : environment) env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], actions, nullptr, args.data(), env.data()) != 0) return -1;
    return pid;
}

void Stop(pid_t& pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 50; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

std::vector<std::string> CurrentEnvironment() {
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) environment.emplace_back(*e);
    return environment;
}

}  // namespace

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

XvfbSession::XvfbSession() {
    char pattern[] = "/tmp/lindqua-e2e-XXXXXX";
    if (!mkdtemp(pattern)) return;
    m_runtimeDir = pattern;  // mkdtemp makes it 0700

    // Xvfb picks a free display itself and writes its number to the pipe.
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    m_xvfb = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24",
                    "-nolisten", "tcp", "-noreset"},
                   CurrentEnvironment(), &actions);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string number;
    char c;
    while (m_xvfb > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) {
        Stop(m_xvfb);
        return;
    }
    m_display = ":" + number;
}

XvfbSession::~XvfbSession() {
    Stop(m_program);
    Stop(m_xvfb);
    if (!m_runtimeDir.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_runtimeDir, ignored);
    }
}

bool XvfbSession::Launch(const std::string& program,
                         const std::map<std::string, std::string>& environment) {
    if (!ok()) return false;
    Stop(m_program);
    std::map<std::string, std::string> merged;
    for (const std::string& entry : CurrentEnvironment()) {
        const size_t eq = entry.find('=');
        if (eq != std::string::npos) merged[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    merged.erase("QT_QPA_PLATFORM");
    // libxkbcommon-x11 hands strndup a length past its unterminated buffer,
    // which strict string checks take for an overflow; the program keeps every
    // other sanitizer check.
    if (merged.count("ASAN_OPTIONS")) merged["ASAN_OPTIONS"] += ":strict_string_checks=0";
    merged["DISPLAY"] = m_display;
    merged["XDG_RUNTIME_DIR"] = m_runtimeDir;
    for (const auto& [name, value] : environment) merged[name] = value;
    std::vector<std::string> flat;
    for (const auto& [name, value] : merged) flat.push_back(name + "=" + value);
    m_program = Spawn({program}, flat, nullptr);
    return m_program > 0;
}

bool XvfbSession::ProgramRunning() {
    if (m_program <= 0) return false;
    if (waitpid(m_program, nullptr, WNOHANG) == m_program) {
        m_program = -1;
        return false;
    }
    return true;
}

std::string XvfbSession::Capture(const std::string& command) {
    const std::string full = "DISPLAY=" + m_display + " " + command + " 2>/dev/null";
    FILE* pipe = popen(full.c_str(), "r");
    if (!pipe) return {};
    std::string output;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    pclose(pipe);
    return output;
}

std::string XvfbSession::Xdotool(const std::string& arguments) {
    return Capture("xdotool " + arguments);
}

std::string XvfbSession::FindWindow(const std::string& name, std::chrono::milliseconds timeout) {
    // xdotool's own --name match misses titles outside Latin-1, so the titles
    // of all visible windows are compared here.
    std::string id;
    WaitFor(
        [&] {
            const std::string found = Xdotool("search --onlyvisible --name .");
            size_t start = 0;
            while (start < found.size()) {
                const size_t end = found.find('\n', start);
                const std::string window = found.substr(start, end - start);
                if (!window.empty() &&
                    Xdotool("getwindowname " + window).find(name) != std::string::npos) {
                    id = window;
                    return true;
                }
                if (end == std::string::npos) break;
                start = end + 1;
            }
            return false;
        },
        timeout);
    return id;
}

QRect XvfbSession::WindowGeometry(const std::string& window) {
    const std::string shell = Xdotool("getwindowgeometry --shell " + window);
    std::map<std::string, int> values;
    size_t start = 0;
    while (start < shell.size()) {
        const size_t end = shell.find('\n', start);
        const std::string line = shell.substr(start, end - start);
        const size_t eq = line.find('=');
        if (eq != std::string::npos) values[line.substr(0, eq)] = std::atoi(line.c_str() + eq + 1);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    if (!values.count("WIDTH")) return {};
    return QRect(values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]);
}

void XvfbSession::ClickAt(const std::string& window, int x, int y) {
    Xdotool("mousemove --sync --window " + window + " " + std::to_string(x) + " " +
            std::to_string(y));
    Xdotool("click 1");
}

void XvfbSession::Type(const std::string& utf8) {
    Xdotool("type --delay 60 " + Quote(utf8));
}

void XvfbSession::Key(const std::string& keys) {
    Xdotool("key --delay 60 " + Quote(keys));
}

bool XvfbSession::SaveScreenshot(const std::string& path) {
    Capture("import -window root " + Quote("png:" + path));
    return std::filesystem::exists(path);
}

QImage XvfbSession::Screenshot() {
    const std::string path = m_runtimeDir + "/screen.png";
    if (!SaveScreenshot(path)) return {};
    QImage image(QString::fromStdString(path));
    return image.convertToFormat(QImage::Format_RGB32);
}

int CountPixels(const QImage& image, const QRect& area, const std::function<bool(QRgb)>& test) {
    int count = 0;
    const QRect clipped = area.intersected(image.rect());
    for (int y = clipped.top(); y <= clipped.bottom(); ++y)
        for (int x = clipped.left(); x <= clipped.right(); ++x) count += test(image.pixel(x, y));
    return count;
}

bool IsGreyish(QRgb pixel, int grey, int tolerance) {
    return std::abs(qRed(pixel) - grey) <= tolerance &&
           std::abs(qGreen(pixel) - grey) <= tolerance &&
           std::abs(qBlue(pixel) - grey) <= tolerance;
}
