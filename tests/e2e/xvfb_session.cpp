// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "xvfb_session.h"

#include <QString>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include "support/process.h"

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

// A sanitizer build checks for leaks on its way out, which takes a while on a
// loaded machine; only one that outlasts that is killed.
void Stop(pid_t& pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 500; ++i) {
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

std::string Trimmed(const std::string& text) {
    const size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string::npos) return {};
    return text.substr(start, text.find_last_not_of(" \t\r\n") - start + 1);
}

// The NAME=number lines of xdotool's --shell output.
std::map<std::string, int> ShellValues(const std::string& shell) {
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
    return values;
}

// The keysym X gives a character: Latin-1 stands for itself, the rest of
// Unicode lives above 0x1000000.
KeySym CharacterKeysym(char32_t c) {
    if ((c >= 0x20 && c <= 0x7e) || (c >= 0xa0 && c <= 0xff)) return c;
    return 0x1000000 + c;
}

}  // namespace

std::vector<pid_t> ProcessesOfRuntimeDir(const std::string& runtimeDir) {
    std::vector<pid_t> found;
    const std::string wanted = "XDG_RUNTIME_DIR=" + runtimeDir;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = std::stoi(name);
        if (pid == getpid()) continue;
        std::ifstream file(entry.path() / "environ", std::ios::binary);
        std::string variable;
        while (std::getline(file, variable, '\0')) {
            if (variable == wanted) {
                found.push_back(pid);
                break;
            }
        }
    }
    return found;
}

void EndProcessesOfRuntimeDir(const std::string& runtimeDir) {
    for (pid_t pid : ProcessesOfRuntimeDir(runtimeDir)) kill(pid, SIGTERM);
    for (int i = 0; i < 600 && !ProcessesOfRuntimeDir(runtimeDir).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (pid_t pid : ProcessesOfRuntimeDir(runtimeDir)) kill(pid, SIGKILL);
}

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

    // Without a session bus, Qt's accessibility bridge makes libdbus start
    // dbus-launch for one at the first widget with a text; under load that
    // can hang the program before its window shows, and each launch leaves a
    // bus behind. Where no dbus-daemon can start, an address where nothing
    // listens fails at once.
    m_busAddress = StartAndReadLine(
        [](const std::string& fd) {
            return std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--nopidfile",
                                            "--print-address=" + fd};
        },
        &m_bus);
    if (m_busAddress.empty()) {
        Stop(m_bus);
        m_busAddress = "unix:path=" + m_runtimeDir + "/no-bus";
    }

    // Xvfb picks a free display itself and writes its number.
    const std::string number = StartAndReadLine(
        [](const std::string& fd) {
            return std::vector<std::string>{"Xvfb",        "-displayfd", fd,    "-screen", "0",
                                            "1024x768x24", "-nolisten",  "tcp", "-noreset"};
        },
        &m_xvfb);
    if (number.empty()) {
        Stop(m_xvfb);
        return;
    }
    m_display = ":" + number;
}

XvfbSession::~XvfbSession() {
    Stop(m_program);
    // The program may have started the offline provider, which outlives it by design.
    if (!m_runtimeDir.empty()) EndProcessesOfRuntimeDir(m_runtimeDir);
    Stop(m_windowManager);
    Stop(m_xvfb);
    Stop(m_bus);
    if (!m_runtimeDir.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_runtimeDir, ignored);
    }
}

bool XvfbSession::StartWindowManager() {
    if (!ok()) return false;
    const std::vector<std::string> environment =
        EnvironmentWith({"DISPLAY=" + m_display, "XDG_RUNTIME_DIR=" + m_runtimeDir,
                         "DBUS_SESSION_BUS_ADDRESS=" + m_busAddress});
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    m_windowManager = Spawn({"openbox", "--sm-disable"}, environment, &actions);
    posix_spawn_file_actions_destroy(&actions);
    if (m_windowManager <= 0) return false;
    // A window manager that runs names itself on the root window.
    return WaitFor([&] {
        return Xprop("-root _NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos;
    });
}

bool XvfbSession::Launch(const std::string& program,
                         const std::map<std::string, std::string>& environment) {
    if (!ok()) return false;
    Stop(m_program);
    std::map<std::string, std::string> merged;
    for (const std::string& entry : EnvironmentWith({})) {
        const size_t eq = entry.find('=');
        if (eq != std::string::npos) merged[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    merged.erase("QT_QPA_PLATFORM");
    merged["DISPLAY"] = m_display;
    merged["XDG_RUNTIME_DIR"] = m_runtimeDir;
    merged["DBUS_SESSION_BUS_ADDRESS"] = m_busAddress;
    for (const auto& [name, value] : environment) merged[name] = value;
    std::vector<std::string> flat;
    for (const auto& [name, value] : merged) flat.push_back(name + "=" + value);
    m_program = Spawn({program}, flat, nullptr);
    return m_program > 0;
}

void XvfbSession::StopProgram() {
    Stop(m_program);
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
    return RunProcess({"/bin/sh", "-c", "DISPLAY=" + m_display + " " + command}).out;
}

std::string XvfbSession::Xdotool(const std::string& arguments) {
    return Capture("xdotool " + arguments);
}

std::string XvfbSession::Xprop(const std::string& arguments) {
    return Capture("xprop " + arguments);
}

QRect XvfbSession::FrameGeometry(const std::string& window) {
    // "_NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom"
    const std::string id = Trimmed(window);
    const std::string text = Xprop("-id " + id + " _NET_FRAME_EXTENTS");
    const size_t eq = text.find(" = ");
    if (eq == std::string::npos) return {};
    int left = 0, right = 0, top = 0, bottom = 0;
    if (std::sscanf(text.c_str() + eq + 3, "%d, %d, %d, %d", &left, &right, &top, &bottom) != 4)
        return {};
    // xwininfo's absolute position: xdotool's counts the offset inside the
    // frame twice once a window manager has reparented the window.
    const std::string info = Capture("xwininfo -id " + id);
    int x = 0, y = 0, width = 0, height = 0;
    auto value = [&](const char* label, int& out) {
        const size_t at = info.find(label);
        return at != std::string::npos &&
               std::sscanf(info.c_str() + at + std::strlen(label), "%d", &out) == 1;
    };
    if (!value("Absolute upper-left X:", x) || !value("Absolute upper-left Y:", y) ||
        !value("Width:", width) || !value("Height:", height) || width <= 0 || height <= 0)
        return {};
    return QRect(x, y, width, height).adjusted(-left, -top, right, bottom);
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
    std::map<std::string, int> values = ShellValues(Xdotool("getwindowgeometry --shell " + window));
    if (!values.count("WIDTH")) return {};
    return QRect(values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]);
}

QPoint XvfbSession::PointerPosition() {
    std::map<std::string, int> values = ShellValues(Xdotool("getmouselocation --shell"));
    if (!values.count("X") || !values.count("Y")) return QPoint(-1, -1);
    return QPoint(values["X"], values["Y"]);
}

bool XvfbSession::ClickAt(const std::string& window, int x, int y) {
    const QRect client = WindowGeometry(window);
    if (client.isEmpty()) return false;
    const QPoint target = client.topLeft() + QPoint(x, y);
    // Not "mousemove --sync": it waits for a motion that never comes when the
    // pointer is already there. The server's own pointer position is what
    // the click's event carries, so that is what is waited for.
    Xdotool("mousemove " + std::to_string(target.x()) + " " + std::to_string(target.y()));
    if (!WaitFor([&] { return PointerPosition() == target; })) return false;
    Xdotool("click 1");
    return true;
}

bool XvfbSession::WaitForFocus(const std::string& window, std::chrono::milliseconds timeout) {
    const std::string wanted = Trimmed(window);
    return WaitFor([&] { return Trimmed(Xdotool("getwindowfocus -f")) == wanted; }, timeout);
}

// xdotool types a character missing from the keymap by binding it to a spare
// key for the moment of one key press. A program that reads the keymap later
// than that, as a busy one does, finds the key unbound again and loses the
// character. So each such character gets a key of its own for the rest of the
// session, and xdotool finds it in the keymap.
bool XvfbSession::BindCharacters(const std::string& utf8) {
    Display* display = XOpenDisplay(m_display.c_str());
    if (!display) return false;
    int low = 0, high = 0, perKey = 0;
    XDisplayKeycodes(display, &low, &high);
    KeySym* map = XGetKeyboardMapping(display, KeyCode(low), high - low + 1, &perKey);
    KeySym* const mapEnd = map ? map + (high - low + 1) * perKey : nullptr;
    bool bound = map != nullptr;
    for (char32_t c : QString::fromUtf8(utf8.data(), qsizetype(utf8.size())).toUcs4()) {
        if (!bound) break;
        if (c < 0x20) continue;  // control characters are keys of their own
        const KeySym symbol = CharacterKeysym(c);
        if (std::find(map, mapEnd, symbol) != mapEnd) continue;
        bound = false;
        for (int code = high; code >= low && !bound; --code) {
            KeySym* entry = map + (code - low) * perKey;
            if (std::any_of(entry, entry + perKey, [](KeySym s) { return s != NoSymbol; }))
                continue;
            KeySym both[2] = {symbol, symbol};  // shifted or not
            XChangeKeyboardMapping(display, code, 2, both, 1);
            std::fill(entry, entry + perKey, symbol);
            bound = true;
        }
    }
    XSync(display, False);
    if (map) XFree(map);
    XCloseDisplay(display);
    return bound;
}

bool XvfbSession::Type(const std::string& utf8) {
    if (!BindCharacters(utf8)) return false;
    Xdotool("type --delay 60 " + Quote(utf8));
    return true;
}

void XvfbSession::Key(const std::string& keys) {
    Xdotool("key --delay 60 " + Quote(keys));
}

bool XvfbSession::SaveScreenshot(const std::string& path) {
    Capture("import -window root " + Quote("png:" + path));
    return std::filesystem::exists(path);
}

// Read straight from the server: a few milliseconds, where a capture through
// import and a PNG file takes near 200, too coarse to time what appears.
QImage XvfbSession::Screenshot() {
    Display* display = XOpenDisplay(m_display.c_str());
    if (!display) return {};
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes{};
    QImage image;
    if (XGetWindowAttributes(display, root, &attributes)) {
        XImage* shot = XGetImage(display, root, 0, 0, unsigned(attributes.width),
                                 unsigned(attributes.height), AllPlanes, ZPixmap);
        if (shot) {
            image = QImage(shot->width, shot->height, QImage::Format_RGB32);
            for (int y = 0; y < shot->height; ++y) {
                auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
                for (int x = 0; x < shot->width; ++x) {
                    const unsigned long pixel = XGetPixel(shot, x, y);
                    row[x] =
                        qRgb(int((pixel & shot->red_mask) >> 16),
                             int((pixel & shot->green_mask) >> 8), int(pixel & shot->blue_mask));
                }
            }
            XDestroyImage(shot);
        }
    }
    XCloseDisplay(display);
    return image;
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
