// SPDX-License-Identifier: MIT
#pragma once

#include "app/shell/app_constants.h"

#include "common/draw_types.h"
#include "engine/plan_record.h"
#include "service/data_client.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace lanxing {

// The only way the shell's logic reaches the main window (or what stands in
// for it: the console, a test's recorder).
// How the data service has been doing over the last draw checks.
enum class ServiceStatus {
    Answering,    // the last check got usable answers
    NotAnswering, // checks in a row got no answer at all
    DataUnusable, // checks in a row got answers whose data could not be used
};

// The line that says so ("数据服务已恢复" when it is answering again).
inline const char* serviceStatusText(ServiceStatus status)
{
    switch (status) {
    case ServiceStatus::NotAnswering:
        return kServiceUnansweredText;
    case ServiceStatus::DataUnusable:
        return kServiceDataUnusableText;
    case ServiceStatus::Answering:
        break;
    }
    return kServiceAnsweringAgainText;
}

class MainWindowView {
public:
    virtual ~MainWindowView() = default;
    virtual void setCountdownText(const std::string& text) = 0;
    // Inserts a row at the top of the history list.
    virtual void addHistoryRowAtTop(const std::string& period, const std::string& numbers) = 0;
    // The period label; the numbers text split at "," fills the ten number
    // labels (an empty numbers text leaves them as they are).
    virtual void showCurrentDraw(const std::string& label, const std::string& numbers) = 0;
    // Starts (100 ms) or stops the countdown timer.
    virtual void setCountdownTimerStopped(bool stopped) = 0;
    // The chosen formula period count; 0 when none is chosen.
    virtual std::int32_t readFormulaPeriods() = 0;

    // Used while the window is being set up.
    virtual void selectFormulaPeriods(std::int32_t count) = 0; // 1 to 3, anything else selects nothing
    virtual void setCaption(const std::string& caption) = 0;
    virtual void clearHistoryRows() = 0;
    // Loads the start-up page from `address`; called again after every new
    // draw, when a page that cannot be had leaves the one shown.
    virtual void setStartupPageAddress(const std::string& address) = 0;

    // A message the user confirms (a message box with an OK button).
    virtual void showMessage(const std::string& text) = 0;
    // A notice that needs no answer and does not stop the program (a skipped
    // draw, a setting that could not be saved).
    virtual void showNotice(const std::string& text) = 0;
    // Lets pending window events run; nothing outside a window.
    virtual void processPendingEvents() = 0;
    // Shows and activates the window at the end of start-up.
    virtual void showWindow() = 0;
    // Says near the countdown that the data service is not answering, or
    // answers with data that cannot be used (or takes that back).
    virtual void setServiceStatus(ServiceStatus status) = 0;
};

// Where the plan's record against chance is shown (the 统计 window, the
// console's record line); told after every change of the plan.
class RecordView {
public:
    virtual ~RecordView() = default;
    // `record` comes with its course (one point per closed forecast).
    virtual void showRecord(const PlanRecord& record) = 0;
};

// The splash window.
class SplashController {
public:
    virtual ~SplashController() = default;
    // False (and nothing changes) when it is already open.
    virtual bool show(const std::string& message) = 0;
    // False when it was not open.
    virtual bool close() = 0;
    // Replaces the message of the open splash; nothing when it is closed.
    virtual void setMessage(const std::string& message) = 0;
};

// What the shell needs of the data service.
class DrawService {
public:
    virtual ~DrawService() = default;
    virtual bool init(const std::string& url, std::int32_t appId) = 0;
    // Told the number (from 1) of each attempt of init as it begins.
    virtual void setInitAttemptObserver(std::function<void(int)> observer) = 0;
    virtual StartupData copyStartupData() = 0;
    virtual std::string newestPeriod() = 0;
    virtual bool newestDraw(std::vector<std::string>& pieces) = 0;
    virtual bool selectDraw(std::int32_t count, DrawTable& table) = 0;
    virtual std::string lastError() = 0;
    // True when the last call reached the service and got an answer, usable
    // or not; false when nothing came back.
    virtual bool lastCallAnswered() = 0;
};

// Calls the data client directly, on the caller's thread.
class DirectDrawService final : public DrawService {
public:
    explicit DirectDrawService(DataClient& client) : m_client(client) {}
    bool init(const std::string& url, std::int32_t appId) override { return m_client.init(url, appId); }
    void setInitAttemptObserver(std::function<void(int)> observer) override
    {
        m_client.setAttemptObserver(std::move(observer));
    }
    StartupData copyStartupData() override { return m_client.copyStartupData(); }
    std::string newestPeriod() override { return m_client.newestPeriod(); }
    bool newestDraw(std::vector<std::string>& pieces) override { return m_client.newestDraw(pieces); }
    bool selectDraw(std::int32_t count, DrawTable& table) override { return m_client.selectDraw(count, table); }
    std::string lastError() override { return m_client.lastError(); }
    bool lastCallAnswered() override { return m_client.lastCallAnswered(); }

private:
    DataClient& m_client;
};

// The wall clock: whole seconds since 1970-01-01 00:00 UTC.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::int64_t nowUtcSeconds() = 0;
    // The same time in milliseconds; a clock that counts whole seconds gives
    // the start of its second.
    virtual std::int64_t nowUtcMilliseconds() { return nowUtcSeconds() * 1000; }
};

class SystemClock final : public Clock {
public:
    std::int64_t nowUtcSeconds() override;
    std::int64_t nowUtcMilliseconds() override;
};

} // namespace lanxing
