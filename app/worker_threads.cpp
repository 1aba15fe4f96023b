// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/worker_threads.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct Task {
    std::function<void()> work, done;
};

// m_idle counts the threads that hold no task: waiting, or about to wait.
class WorkerThreads {
public:
    ~WorkerThreads() {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_stopping = true;
        }
        m_wake.notify_all();
        for (std::thread& thread : m_threads) thread.join();
    }

    void Run(Task task) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_tasks.push_back(std::move(task));
        // Each queued task has an idle thread of its own, so none waits
        // behind a long one.
        if (m_idle >= m_tasks.size()) {
            m_wake.notify_one();
        } else {
            ++m_idle;
            m_threads.emplace_back([this] { Serve(); });
        }
    }

private:
    void Serve() {
        std::unique_lock<std::mutex> guard(m_lock);
        for (;;) {
            m_wake.wait(guard, [this] { return m_stopping || !m_tasks.empty(); });
            if (m_tasks.empty()) return;  // stopping, nothing left
            Task task = std::move(m_tasks.front());
            m_tasks.pop_front();
            --m_idle;
            guard.unlock();
            task.work();
            guard.lock();
            ++m_idle;
            guard.unlock();
            if (task.done) task.done();
            task = {};  // what it holds goes before the thread waits again
            guard.lock();
        }
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<Task> m_tasks;
    std::vector<std::thread> m_threads;
    size_t m_idle = 0;
    bool m_stopping = false;
};

WorkerThreads& Threads() {
    static WorkerThreads threads;
    return threads;
}

}  // namespace

void RunOnWorkerThread(std::function<void()> work, std::function<void()> done) {
    Threads().Run({std::move(work), std::move(done)});
}
