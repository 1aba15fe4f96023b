// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The real program under a real window manager (openbox) on Xvfb: the whole
// frame, caption bar included, sits in the middle of the screen.
#include <gtest/gtest.h>

#include "xvfb_session.h"

namespace {

TEST(WindowEndToEnd, CentredWithTheWindowManagersFrame) {
    XvfbSession session;
    ASSERT_TRUE(session.ok()) << "Xvfb did not start";
    ASSERT_TRUE(session.StartWindowManager()) << "openbox did not start";
    ASSERT_TRUE(session.Launch(LINDQUA_PROGRAM, {{"LANG", "C.UTF-8"}}));
    const std::string window = session.FindWindow("Lindqua");
    ASSERT_FALSE(window.empty()) << "the window did not appear";

    const QRect screen(0, 0, 1024, 768);
    QRect frame;
    // The frame comes with the window manager's reply; the window moves once
    // it knows it. Every wait is bounded, and a passing one ends at once.
    const bool centred = WaitFor([&] {
        frame = session.FrameGeometry(window);
        return !frame.isEmpty() && std::abs(frame.center().x() - screen.center().x()) <= 1 &&
               std::abs(frame.center().y() - screen.center().y()) <= 1;
    });
    session.SaveScreenshot(LINDQUA_E2E_OUTPUT "/window-manager.png");
    ASSERT_FALSE(frame.isEmpty()) << "the window manager announced no frame";
    EXPECT_TRUE(centred) << "frame at " << frame.x() << "," << frame.y() << " size "
                         << frame.width() << "x" << frame.height()
                         << "; see " LINDQUA_E2E_OUTPUT "/window-manager.png";
    EXPECT_GT(frame.height(), 280) << "a caption bar above the client area";
    EXPECT_GT(frame.width(), 576);
    // It stays there: nothing moves it again.
    EXPECT_FALSE(WaitFor([&] { return session.FrameGeometry(window) != frame; },
                         std::chrono::milliseconds(1500)));
    EXPECT_TRUE(session.ProgramRunning());
}

}  // namespace
