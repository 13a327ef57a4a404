// SPDX-License-Identifier: MIT
#pragma once

#include "app/shell/shell_interfaces.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace lanxing {

// One long-lived thread that runs queued jobs one at a time, in order.
// Destroying it drops the jobs not yet started and waits for the one running.
class ServiceWorker final {
public:
    ServiceWorker();
    ~ServiceWorker();
    ServiceWorker(const ServiceWorker&) = delete;
    ServiceWorker& operator=(const ServiceWorker&) = delete;

    void post(std::function<void()> job);

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
    std::thread m_thread; // last: starts once the members above exist
};

// How the calling thread waits for a call on the worker: the window keeps
// handling its events, the console watches for Ctrl+C.
class CallWaiter {
public:
    virtual ~CallWaiter() = default;
    // Returns true once finished() is true, or false earlier when the
    // program is ending (window closed, Ctrl+C).
    virtual bool wait(const std::function<bool()>& finished) = 0;
    // Called on the worker thread whenever a call has finished.
    virtual void wake() = 0;
    // Runs `work` on the calling thread while it waits (worker thread side).
    virtual void deliver(std::function<void()> work) = 0;
};

// The data service's calls on one ServiceWorker, the caller waiting through
// a CallWaiter. When the wait gives up (the program is ending) every call is
// cancelled: the one in flight is aborted through `abortCalls`, queued and
// later ones fail at once, so nothing keeps the process alive.
class WorkerDrawService final : public DrawService {
public:
    WorkerDrawService(DrawService& inner, CallWaiter& waiter, std::function<void()> abortCalls);
    ~WorkerDrawService() override;

    // Thread-safe; permanent.
    void cancelAll();
    bool cancelled() const { return m_cancelled; }

    bool init(const std::string& url, std::int32_t appId) override;
    void setInitAttemptObserver(std::function<void(int)> observer) override;
    StartupData copyStartupData() override;
    std::string newestPeriod() override;
    bool newestDraw(std::vector<std::string>& pieces) override;
    bool selectDraw(std::int32_t count, DrawTable& table) override;
    bool lastCallAnswered() override;
    std::string lastError() override;

private:
    // Runs `work` on the worker and waits for it; a cancelled call gives the
    // value-initialised result (false, empty).
    template <class Work>
    auto call(Work work) -> decltype(work());

    DrawService& m_inner;
    CallWaiter& m_waiter;
    std::function<void()> m_abortCalls;
    std::atomic<bool> m_cancelled{false};
    ServiceWorker m_worker; // last: joined before the members above go
};

} // namespace lanxing
