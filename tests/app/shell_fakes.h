// SPDX-License-Identifier: MIT
#pragma once

#include "app/shell/shell_interfaces.h"
#include "engine/plan_box.h"
#include "tests/support/draw_fixtures.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace lanxing::testing {

// Only one splash can be open at a time. While it is open, show fails and leaves shown unchanged.
// For example, show("a") then show("b") returns true then false, and shown holds only "a". close
// reports whether the splash was open, so a second close returns false.
class RecordingSplash final : public SplashController {
public:
    bool show(const std::string& message) override
    {
        if (open)
            return false;
        open = true;
        shown.push_back(message);
        return true;
    }
    bool close() override
    {
        const bool was = open;
        open = false;
        return was;
    }
    void setMessage(const std::string& message) override
    {
        if (open)
            shown.push_back(message);
    }
    // RecordingView::showWindow reads this through its splash pointer to tell whether the splash
    // was still up when the window appeared.
    bool open = false;
    // The messages shown, in order (show and setMessage).
    std::vector<std::string> shown;
};

// Records what the logic shows.
class RecordingView final : public MainWindowView {
public:
    void setCountdownText(const std::string& text) override { countdown = text; }
    void addHistoryRowAtTop(const std::string& period, const std::string& drawn) override
    {
        // Inserting at the front keeps rows newest first. Each row joins the period and the
        // numbers with one space, so "2025001" and "1,2,3" become "2025001 1,2,3".
        rows.insert(rows.begin(), period + " " + drawn);
    }
    // The label always changes, but an empty drawn keeps the previous numbers. So numbers stays
    // "00" until a non-empty draw is shown.
    void showCurrentDraw(const std::string& label, const std::string& drawn) override
    {
        periodLabel = label;
        if (!drawn.empty())
            numbers = drawn;
    }
    // timerRunning stores the inverse of the stopped flag.
    void setCountdownTimerStopped(bool stopped) override { timerRunning = !stopped; }
    std::int32_t readFormulaPeriods() override { return chosen; }
    // Only 1 to 3 are kept. Any other count, such as 0 or 4, leaves chosen at 0, which
    // readFormulaPeriods then returns.
    void selectFormulaPeriods(std::int32_t count) override { chosen = count >= 1 && count <= 3 ? count : 0; }
    void setCaption(const std::string& text) override { caption = text; }
    void clearHistoryRows() override { rows.clear(); }
    // Addresses go into events with a "page " prefix, so a test can check their order against
    // other recorded events.
    void setStartupPageAddress(const std::string& address) override { events.push_back("page " + address); }
    void showMessage(const std::string& text) override { messages.push_back(text); }
    void showNotice(const std::string& text) override { notices.push_back(text); }
    // Counts each pump and runs onPump, so a test can inject a user action at the point where the
    // logic yields to the window.
    void processPendingEvents() override
    {
        ++pumps;
        if (onPump)
            onPump();
    }
    void showWindow() override
    {
        shown = true;
        // A null splash counts as closed.
        splashOpenWhenShown = splash && splash->open;
    }
    void setServiceStatus(ServiceStatus value) override { status = value; }

    std::string countdown, periodLabel, numbers = "00", caption;
    std::vector<std::string> rows, messages, notices, events;
    std::int32_t chosen = 0;
    bool timerRunning = false;
    int pumps = 0;
    // Runs where the window would process its pending events (a click).
    std::function<void()> onPump;
    bool shown = false;
    ServiceStatus status = ServiceStatus::Answering;
    // The splash as it stood when the window was shown.
    const RecordingSplash* splash = nullptr;
    bool splashOpenWhenShown = false;
};

// Every setText is counted, even one with an unchanged value, so a test can tell how often the
// plan text was rewritten. moveCaretToEnd does nothing.
class RecordingPlanBox final : public PlanBox {
public:
    void setText(const std::string& value) override
    {
        text = value;
        ++writes;
    }
    void moveCaretToEnd() override {}
    void processPendingEvents() override
    {
        if (onPump)
            onPump();
    }
    std::string text;
    int writes = 0;
    std::function<void()> onPump;
};

// Keeps every record it is shown, with the plan text of that moment.
class RecordingRecordView final : public RecordView {
public:
    // Holds a reference, so the box must outlive this view.
    explicit RecordingRecordView(const RecordingPlanBox& box) : m_box(box) {}
    void showRecord(const PlanRecord& record) override
    {
        records.push_back(record);
        // Copies the box text at the moment of each call, so planTexts[i] pairs with records[i].
        planTexts.push_back(m_box.text);
    }
    std::vector<PlanRecord> records;
    std::vector<std::string> planTexts;

private:
    const RecordingPlanBox& m_box;
};

// Time moves only when the test changes now or ms. Milliseconds are now*1000+ms, so now 1765600000
// with ms 250 gives 1765600000250; ms should stay below 1000 for both readings to agree.
class ManualClock final : public Clock {
public:
    std::int64_t nowUtcSeconds() override { return now; }
    std::int64_t nowUtcMilliseconds() override { return now * 1000 + ms; }
    std::int64_t now = 1765600000;
    std::int64_t ms = 0; // within the second
};

// A data service whose answers the test sets; counts every call.
class ScriptedService final : public DrawService {
public:
    // Records every url tried and reports one attempt to the observer before answering. Only a url
    // equal to acceptingUrl succeeds, and the second argument is ignored.
    bool init(const std::string& url, std::int32_t) override
    {
        inits.push_back(url);
        if (attemptObserver)
            attemptObserver(1);
        return url == acceptingUrl;
    }
    void setInitAttemptObserver(std::function<void(int)> observer) override { attemptObserver = std::move(observer); }
    StartupData copyStartupData() override { return startup; }
    std::string newestPeriod() override
    {
        ++periodQueries;
        return period;
    }
    bool newestDraw(std::vector<std::string>& out) override
    {
        ++drawQueries;
        // With drawOk false, out is left untouched. With drawOk true, an empty pieces still
        // returns false after out has been cleared.
        if (!drawOk)
            return false;
        out = pieces;
        return !out.empty();
    }
    bool selectDraw(std::int32_t count, DrawTable& table) override
    {
        // The count is recorded even when selectOk is false, and a failure leaves the caller's
        // table as it was.
        selectCounts.push_back(count);
        if (!selectOk)
            return false;
        table = rows;
        return true;
    }
    std::string lastError() override { return error; }
    bool lastCallAnswered() override { return answered; }

    std::string acceptingUrl = "http://primary/appinit.php";
    StartupData startup{"http://svc/data.php", "http://svc/newphase", "http://svc/advert1.html", "", "1.41", "", ""};
    std::string period;
    std::vector<std::string> pieces;
    bool drawOk = true;
    bool selectOk = true;
    bool answered = false; // what a failed call says of itself
    DrawTable rows;
    // lastError returns this text unchanged whatever calls came before.
    std::string error = "初始化连接服务器失败！：服务器访问失败! 错误代码：9999";
    std::vector<std::string> inits;
    std::vector<std::int32_t> selectCounts;
    int periodQueries = 0;
    int drawQueries = 0;
    std::function<void(int)> attemptObserver;

    // The eight pieces of a newest draw whose next draw is at `nextTime`.
    void setNewest(const std::string& newestPeriod, const std::string& numbers, const std::string& nextTime)
    {
        period = newestPeriod;
        // period is set as well so newestPeriod agrees with the draw. The newest period appears as
        // pieces[1] and, suffixed with "x", as pieces[6], and nextTime is the last piece.
        pieces = {"1", newestPeriod, "2026-12-13 12:00:00", numbers, "77", "1", newestPeriod + "x", nextTime};
    }
    // `count` table rows, newest first, from the shared draw fixture.
    void setRows(std::size_t count)
    {
        rows.clear();
        // Rows are cleared first so repeated calls do not accumulate. Each fixture record becomes
        // one row: tag, period, draw time, numbers, and the seed as decimal text.
        for (const DrawRecord& r : makeHistory(count))
            rows.push_back({r.tag, r.period, r.drawTime, r.numbers, std::to_string(r.seed)});
    }
};

// A service whose newestDraw blocks until abort() and then still claims
// success (what is passed on after a cancel is the wrapper's business).
class BlockingService final : public DrawService {
public:
    bool init(const std::string&, std::int32_t) override { return false; }
    void setInitAttemptObserver(std::function<void(int)>) override {}
    StartupData copyStartupData() override { return {}; }
    std::string newestPeriod() override { return {}; }
    bool newestDraw(std::vector<std::string>& pieces) override
    {
        // calls is atomic because this runs on a worker thread while the test reads it.
        ++calls;
        // onEntered runs before the lock is taken, so a test can wait for it and then call abort
        // knowing the call has begun.
        if (onEntered)
            onEntered();
        std::unique_lock<std::mutex> lock(m_mutex);
        // The predicate covers spurious wakeups and an abort that arrives before the wait starts.
        // Once aborted, every later call returns at once.
        m_released.wait(lock, [this] { return m_aborted; });
        pieces = {"from a cancelled call"};
        return true;
    }
    bool selectDraw(std::int32_t, DrawTable&) override { return false; }
    std::string lastError() override { return {}; }
    bool lastCallAnswered() override { return false; }

    // The flag is set under the lock and notified after releasing it, so a waiter that checks the
    // predicate cannot miss it.
    void abort()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_aborted = true;
        }
        m_released.notify_all();
    }
    bool aborted()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_aborted;
    }

    std::atomic<int> calls{0};
    // Runs on the worker thread as the call begins.
    std::function<void()> onEntered;

private:
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_aborted = false;
};

// A service whose setInitAttemptObserver or init (the gated one) waits where
// it runs, for up to five seconds, until the test opens the gate, and notes
// whether it was opened in that time. init tells the observer of one
// attempt and succeeds.
class GatedService final : public DrawService {
public:
    enum class Gated { Observer, Init };
    explicit GatedService(Gated gated) : m_gated(gated) {}

    // The Init-gated variant blocks before telling the observer, so the attempt is reported only
    // after the gate opens or the wait times out. Either way init returns true.
    bool init(const std::string&, std::int32_t) override
    {
        if (m_gated == Gated::Init)
            passWhenOpen();
        if (m_observer)
            m_observer(1);
        return true;
    }
    // The Observer-gated variant blocks before storing the observer. An init that runs meanwhile
    // finds no observer and reports nothing.
    void setInitAttemptObserver(std::function<void(int)> observer) override
    {
        if (m_gated == Gated::Observer)
            passWhenOpen();
        m_observer = std::move(observer);
    }
    StartupData copyStartupData() override { return {}; }
    std::string newestPeriod() override { return {}; }
    bool newestDraw(std::vector<std::string>&) override { return false; }
    bool selectDraw(std::int32_t, DrawTable&) override { return false; }
    std::string lastError() override { return {}; }
    bool lastCallAnswered() override { return true; }

    void open()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_open = true;
        }
        m_opened.notify_all();
    }
    bool openedInTime() const { return m_openedInTime; }

private:
    // wait_for with a predicate returns false only if five seconds pass without open(). Each gated
    // call overwrites m_openedInTime with its own result. m_open never resets, so later gated
    // calls pass at once.
    void passWhenOpen()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_openedInTime = m_opened.wait_for(lock, std::chrono::seconds(5), [this] { return m_open; });
    }

    const Gated m_gated;
    std::function<void(int)> m_observer;
    std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_open = false;
    // Atomic because a gated call may write it on another thread while the test reads
    // openedInTime.
    std::atomic<bool> m_openedInTime{false};
};

} // namespace lanxing::testing
