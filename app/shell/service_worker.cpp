// SPDX-License-Identifier: MIT
#include "app/shell/service_worker.h"

#include <optional>

namespace lanxing {

ServiceWorker::ServiceWorker() : m_thread([this] { run(); }) {}

ServiceWorker::~ServiceWorker()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        m_jobs.clear();
    }
    m_wake.notify_all();
    m_thread.join();
}

void ServiceWorker::post(std::function<void()> job)
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stopping)
            return;
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_all();
}

void ServiceWorker::run()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_stopping)
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        job();
    }
}

namespace {

// One call's result, handed from the worker to the caller.
template <class Result>
struct CallSlot {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<Result> result;

    bool finished()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return result.has_value();
    }
};

} // namespace

WorkerDrawService::WorkerDrawService(DrawService& inner, CallWaiter& waiter, std::function<void()> abortCalls)
    : m_inner(inner)
    , m_waiter(waiter)
    , m_abortCalls(std::move(abortCalls))
{
}

WorkerDrawService::~WorkerDrawService()
{
    cancelAll();
}

void WorkerDrawService::cancelAll()
{
    if (m_cancelled.exchange(true))
        return;
    if (m_abortCalls)
        m_abortCalls();
}

template <class Work>
auto WorkerDrawService::call(Work work) -> decltype(work())
{
    using Result = decltype(work());
    if (m_cancelled)
        return Result{};
    auto slot = std::make_shared<CallSlot<Result>>();
    // `work` refers to the caller's arguments: the caller waits for the slot
    // to fill whatever happens, so they outlive the call.
    m_worker.post([this, slot, work] {
        Result result = m_cancelled ? Result{} : work();
        {
            const std::lock_guard<std::mutex> lock(slot->mutex);
            slot->result = std::move(result);
        }
        slot->done.notify_all();
        m_waiter.wake();
    });
    if (!m_waiter.wait([slot] { return slot->finished(); }))
        cancelAll();
    std::unique_lock<std::mutex> lock(slot->mutex);
    slot->done.wait(lock, [&slot] { return slot->result.has_value(); });
    return m_cancelled ? Result{} : std::move(*slot->result);
}

bool WorkerDrawService::init(const std::string& url, std::int32_t appId)
{
    return call([&] { return m_inner.init(url, appId); });
}

void WorkerDrawService::setInitAttemptObserver(std::function<void(int)> observer)
{
    // Attempts are made on the worker; the observer hears of them on the
    // caller's thread. Set on the worker too, between its calls (they run in
    // order), without a wait: nothing comes back, and the call queued after
    // it starts at once while the caller's wait lets the window paint.
    std::function<void(int)> relayed;
    if (observer) {
        relayed = [this, observer](int attempt) {
            m_waiter.deliver([observer, attempt] { observer(attempt); });
        };
    }
    if (m_cancelled)
        return;
    m_worker.post([this, relayed = std::move(relayed)]() mutable {
        if (!m_cancelled)
            m_inner.setInitAttemptObserver(std::move(relayed));
    });
}

StartupData WorkerDrawService::copyStartupData()
{
    return call([&] { return m_inner.copyStartupData(); });
}

std::string WorkerDrawService::newestPeriod()
{
    return call([&] { return m_inner.newestPeriod(); });
}

bool WorkerDrawService::newestDraw(std::vector<std::string>& pieces)
{
    return call([&] { return m_inner.newestDraw(pieces); });
}

bool WorkerDrawService::selectDraw(std::int32_t count, DrawTable& table)
{
    return call([&] { return m_inner.selectDraw(count, table); });
}

bool WorkerDrawService::lastCallAnswered()
{
    return call([&] { return m_inner.lastCallAnswered(); });
}

std::string WorkerDrawService::lastError()
{
    return call([&] { return m_inner.lastError(); });
}

} // namespace lanxing
