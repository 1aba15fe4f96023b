// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// End-to-end harness: a private X server (Xvfb), the real program started on
// it with its own environment, xdotool to drive it, and screenshots.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>

#include <sys/types.h>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// One Xvfb on a free display, with a private XDG_RUNTIME_DIR and a private
// session bus, as a desktop session has. Everything it starts ends with it.
class XvfbSession {
public:
    XvfbSession();
    ~XvfbSession();
    XvfbSession(const XvfbSession&) = delete;
    XvfbSession& operator=(const XvfbSession&) = delete;

    bool ok() const { return m_xvfb > 0; }
    std::string display() const { return m_display; }

    // Starts the window manager (openbox) on the session's display and waits
    // until it manages the screen; false when it could not be started.
    bool StartWindowManager();

    // Starts program with the session's display plus these variables; returns
    // false when it could not be started.
    bool Launch(const std::string& program, const std::map<std::string, std::string>& environment);
    // Ends the launched program (SIGTERM, then SIGKILL if it lingers).
    void StopProgram();
    // Whether the launched program is still running.
    bool ProgramRunning();
    // The launched program's process id; -1 when none runs.
    pid_t ProgramPid() const { return m_program; }

    // The id of a visible window whose title contains name, waiting up to
    // timeout; "" when none appeared.
    std::string FindWindow(const std::string& name, std::chrono::milliseconds timeout = kPatience);
    // The window's client area on the screen, as xdotool reports it (right
    // without a window manager); empty when unknown.
    QRect WindowGeometry(const std::string& window);
    // Where the pointer is on the screen; (-1, -1) when unknown.
    QPoint PointerPosition();
    // Left click at (x, y) of the window's client area, once the pointer is
    // there; false when the window is unknown or the pointer never got there.
    bool ClickAt(const std::string& window, int x, int y);
    // Whether the window holds the keyboard focus within timeout.
    bool WaitForFocus(const std::string& window, std::chrono::milliseconds timeout = kPatience);
    // Types UTF-8 text (Chinese included) into the focused control; false when
    // a character could not be given a key of its own.
    bool Type(const std::string& utf8);
    // Presses a key by its X name ("Return", "ctrl+a", "BackSpace").
    void Key(const std::string& keys);

    // How long any wait for the program lasts at most: a loaded two-core
    // machine running a sanitizer build is slow, a passing wait ends at once.
    static constexpr std::chrono::milliseconds kPatience = std::chrono::seconds(60);

    // The whole screen now.
    QImage Screenshot();
    // Writes the screen to path (PNG), for a person to look at.
    bool SaveScreenshot(const std::string& path);

    // Runs xdotool with these arguments on the session's display; its output.
    std::string Xdotool(const std::string& arguments);
    // Runs xprop with these arguments on the session's display; its output.
    std::string Xprop(const std::string& arguments);
    // The window's outer rectangle on the screen, frame included, from the
    // frame extents that the window manager announces; empty while unknown.
    QRect FrameGeometry(const std::string& window);

private:
    std::string Capture(const std::string& command);
    bool BindCharacters(const std::string& utf8);

    pid_t m_xvfb = -1;
    pid_t m_program = -1;
    pid_t m_windowManager = -1;
    pid_t m_bus = -1;
    std::string m_busAddress;
    std::string m_display;
    std::string m_runtimeDir;
};

// The processes (other than this one) whose environment sets XDG_RUNTIME_DIR
// to `runtimeDir`: what a program of a session started, its provider too.
std::vector<pid_t> ProcessesOfRuntimeDir(const std::string& runtimeDir);
// Ends them (SIGTERM, then SIGKILL after a grace time for a sanitizer's
// leak check), and waits until none is left.
void EndProcessesOfRuntimeDir(const std::string& runtimeDir);

// Polls condition every 100 ms until it holds or timeout passes; its last value.
bool WaitFor(const std::function<bool()>& condition,
             std::chrono::milliseconds timeout = XvfbSession::kPatience);

// Pixel checks on screenshots.
int CountPixels(const QImage& image, const QRect& area, const std::function<bool(QRgb)>& test);
bool IsGreyish(QRgb pixel, int grey, int tolerance);
