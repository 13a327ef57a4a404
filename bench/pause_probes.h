// SPDX-License-Identifier: MIT
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace lanxing::bench {

// Ticks every 5 ms on the GUI thread; the longest gap between two ticks is
// how long that thread was kept from its events. `onTick` sees each gap.
class EventLoopGapProbe {
public:
    explicit EventLoopGapProbe(std::function<void(qint64 gap)> onTick = {}) : m_onTick(std::move(onTick))
    {
        m_timer.setInterval(5);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 gap = m_clock.restart();
            if (m_onTick)
                m_onTick(gap);
            m_longest = std::max(m_longest, gap);
        });
    }
    void start()
    {
        m_clock.start();
        m_timer.start();
    }
    qint64 longest() const { return m_longest; }

private:
    std::function<void(qint64)> m_onTick;
    QElapsedTimer m_clock;
    QTimer m_timer;
    qint64 m_longest = 0;
};

// The machine's own hiccups over the same time: a thread that only sleeps
// 5 ms at a time and notes its longest oversleep.
class SleepGapProbe {
public:
    SleepGapProbe()
        : m_thread([this] {
            while (m_measuring) {
                const auto before = std::chrono::steady_clock::now();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                const auto slept = std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::steady_clock::now() - before)
                                       .count();
                m_longest = std::max<long long>(m_longest, slept);
            }
        })
    {
    }
    ~SleepGapProbe() { stop(); }
    SleepGapProbe(const SleepGapProbe&) = delete;
    SleepGapProbe& operator=(const SleepGapProbe&) = delete;

    // Ends the measurement; the longest oversleep in milliseconds.
    long long stop()
    {
        m_measuring = false;
        if (m_thread.joinable())
            m_thread.join();
        return m_longest;
    }

private:
    std::atomic<bool> m_measuring{true};
    std::atomic<long long> m_longest{0};
    std::thread m_thread; // last: started once the flags above exist
};

} // namespace lanxing::bench
