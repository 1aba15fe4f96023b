// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/waiting.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include "app/mainwindow.h"
#include "app/worker_threads.h"
#include "http/web_request.h"
#include "text/primitives.h"

namespace {

// Waits running one inside another. A click taken by a wait at depth 1 runs
// a nested handler; the waits of that one are at depth 2, where clicks are
// held, so that handlers never nest more than one deep, each holding a page.
int depth = 0;

struct HeldInput {
    QPointer<QObject> target;
    std::unique_ptr<QEvent> event;
};

std::deque<HeldInput>& Held() {
    static std::deque<HeldInput> held;
    return held;
}

// How long a wait holds the window before letting it run: well under a
// frame, so that nothing shows the hold.
constexpr std::chrono::milliseconds kWaitBeforeTheWindowRuns{5};

// The held event being given to its button now, which the filter lets pass.
const QEvent* replaying = nullptr;

bool IsButtonInput(QObject* target, const QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            // The main window's buttons only: a message box's must still close.
            if (auto button = qobject_cast<QAbstractButton*>(target))
                return qobject_cast<MainWindow*>(button->window()) != nullptr;
            return false;
        default:
            return false;
    }
}

void ReplayHeldInput() {
    // Each click may run a handler, whose own waits hold what comes meanwhile.
    while (depth <= 1 && !Held().empty()) {
        HeldInput next = std::move(Held().front());
        Held().pop_front();
        auto button = qobject_cast<QAbstractButton*>(next.target.data());
        if (!button || !button->isVisible()) continue;  // its window has gone
        replaying = next.event.get();
        QCoreApplication::sendEvent(button, next.event.get());
        replaying = nullptr;
    }
}

void ScheduleReplay() {
    if (!Held().empty()) QTimer::singleShot(0, QCoreApplication::instance(), ReplayHeldInput);
}

class ButtonInputHolder : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* target, QEvent* event) override {
        if (event == replaying || !IsButtonInput(target, event)) return false;
        // Once one is held, later ones queue behind it, so a press and its
        // release keep their order.
        if (depth < 2 && Held().empty()) return false;
        Held().push_back({target, std::unique_ptr<QEvent>(event->clone())});
        if (depth < 2) ScheduleReplay();
        return true;
    }
};

void LeaveWait() {
    --depth;
    if (depth <= 1) ScheduleReplay();
}

}  // namespace

void ProcessWaitingEvents() {
    ++depth;
    ReplayHeldInput();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    LeaveWait();
}

void WaitWhileTheWindowRuns(const std::function<void()>& work) {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread()) {
        work();
        return;
    }
    struct Finish {
        std::mutex lock;
        std::condition_variable done;
        bool finished = false;
        QEventLoop* loop = nullptr;  // set while the window runs meanwhile
    } finish;
    RunOnWorkerThread(work, [&finish] {
        std::lock_guard<std::mutex> guard(finish.lock);
        finish.finished = true;
        if (finish.loop)
            QMetaObject::invokeMethod(finish.loop, &QEventLoop::quit, Qt::QueuedConnection);
        finish.done.notify_one();
    });
    std::unique_lock<std::mutex> guard(finish.lock);
    // An answer at hand (a local provider's takes a millisecond or two) is
    // taken without an event loop, whose start and wake-up would cost more
    // than the exchange; only a longer wait lets the window run.
    if (finish.done.wait_for(guard, kWaitBeforeTheWindowRuns, [&] { return finish.finished; }))
        return;
    QEventLoop loop;
    finish.loop = &loop;
    guard.unlock();
    ++depth;
    // Ends early when the program quits; the work, cancelled by the closing
    // window, then ends within about a second, and is waited for here.
    loop.exec();
    LeaveWait();
    guard.lock();
    finish.loop = nullptr;
    finish.done.wait(guard, [&] { return finish.finished; });
}

void InstallWaiting() {
    QCoreApplication* application = QCoreApplication::instance();
    application->installEventFilter(new ButtonInputHolder(application));
    SetProcessEventsHook(ProcessWaitingEvents);
    SetWebRequestWaiter(WaitWhileTheWindowRuns);
}
