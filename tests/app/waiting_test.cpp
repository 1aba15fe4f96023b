// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The wait of every exchange: a short one holds the window, a long one lets
// it run, and work started meanwhile never waits behind the work waited on.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <set>
#include <thread>

#include "app/waiting.h"

namespace {

using namespace std::chrono_literals;

// Whether a timer due at once fires while work that takes `length` is waited on.
bool WindowRanDuring(std::chrono::milliseconds length) {
    bool fired = false;
    QTimer::singleShot(0, QCoreApplication::instance(), [&fired] { fired = true; });
    WaitWhileTheWindowRuns([length] { std::this_thread::sleep_for(length); });
    const bool during = fired;
    QCoreApplication::processEvents();  // the timer of a short wait fires now
    EXPECT_TRUE(fired);
    return during;
}

TEST(WaitingTest, OnlyALongWaitLetsTheWindowRun) {
    EXPECT_FALSE(WindowRanDuring(0ms)) << "an answer at hand is taken without running the window";
    EXPECT_TRUE(WindowRanDuring(300ms)) << "a long wait repaints and takes input";
}

size_t ThreadsOfThisProcess() {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                             std::filesystem::directory_iterator()));
}

TEST(WaitingTest, WaitsInARowShareTheirThreadsOffTheWindowThread) {
    const size_t before = ThreadsOfThisProcess();
    std::set<std::thread::id> used;
    for (int i = 0; i < 200; ++i)
        WaitWhileTheWindowRuns([&used] { used.insert(std::this_thread::get_id()); });
    EXPECT_EQ(used.count(std::this_thread::get_id()), 0u);
    EXPECT_LE(ThreadsOfThisProcess(), before + 1) << "a thread kept for each wait";
    EXPECT_LE(used.size(), 2u);
}

// A click taken during a long wait runs a handler whose own exchange must
// not queue behind the one still waited on.
TEST(WaitingTest, AWaitInsideAWaitDoesNotQueueBehindIt) {
    std::mutex lock;
    std::condition_variable changed;
    bool innerRan = false;
    std::atomic<bool> outerSawInner{false};
    QTimer::singleShot(50, QCoreApplication::instance(), [&] {
        WaitWhileTheWindowRuns([&] {
            std::lock_guard<std::mutex> guard(lock);
            innerRan = true;
            changed.notify_all();
        });
    });
    WaitWhileTheWindowRuns([&] {
        std::unique_lock<std::mutex> guard(lock);
        outerSawInner = changed.wait_for(guard, 20s, [&] { return innerRan; });
    });
    EXPECT_TRUE(outerSawInner) << "the inner work never ran while the outer waited";
}

}  // namespace
