// SPDX-License-Identifier: MIT
#include "app/shell/application.h"

#include "app/shell/app_constants.h"

#include <chrono>

namespace lanxing {

// Seconds since the system clock's epoch; the cast truncates any fraction toward zero.
std::int64_t SystemClock::nowUtcSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::int64_t SystemClock::nowUtcMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Members are built in declaration order, not in the order of this list: m_state and m_engine
// exist before m_plans takes references into them, and m_context comes after the plans and the
// watch it refers to.
Application::Application(MainWindowView& view, PlanBox& planBox, SplashController& splash, DrawService& service,
                         Clock& clock, TickSource& ticks, AppSettings settings, Endpoints endpoints)
    : m_view(view)
    , m_splash(splash)
    , m_settings(std::move(settings))
    , m_plans(m_engine, ticks, m_state.history, m_state.formulaPeriods)
    , m_watch(m_state, view, service, clock, m_plans)
    , m_context{m_state, view, splash, service, m_engine, m_plans, m_watch, planBox, std::move(endpoints)}
    , m_steps(m_context)
{
    // Every plan refresh sends the new record to the record view, if one has been set.
    m_plans.setRefreshListener([this] { showRecord(); });
}

void Application::setRecordView(RecordView& view)
{
    m_recordView = &view;
    // A view set before start-up gets its first record with the first plan.
    if (m_state.startupComplete)
        showRecord();
}

void Application::showRecord()
{
    if (m_recordView)
        m_recordView->showRecord(m_plans.record(RecordDetail::WithCourse));
}

bool Application::start()
{
    m_settings.hideFile();
    // The window shows the count the program runs with: a stored 7 selects 3, while the file keeps
    // 7.
    m_state.formulaPeriods = AppSettings::effectiveFormulaPeriods(m_settings.readFormulaPeriods());
    m_view.selectFormulaPeriods(m_state.formulaPeriods);
    m_splash.show("正在连接服务器……");
    m_view.setCaption(kSoftwareName);
    m_view.clearHistoryRows();
    // A failed connect step skips the draw load step; either failure closes the splash and leaves
    // the timer stopped.
    if (!m_steps.runConnectStep() || !m_steps.runDrawLoadStep()) {
        m_splash.close();
        return false;
    }
    m_view.setCountdownTimerStopped(false);
    m_state.startupComplete = true;
    // The window first, so that something is on screen all the time.
    m_view.showWindow();
    m_splash.close();
    return true;
}

void Application::onTimerTick()
{
    m_watch.onTimerTick();
    runDeferredCommands();
}

bool Application::deferred(Command command)
{
    if (!m_watch.applying())
        return false;
    // A command repeated back to back is queued once. Two clicks on 切换 while draws are applied
    // queue one switch, but switch, clear, switch queues three.
    if (m_deferred.empty() || m_deferred.back() != command)
        m_deferred.push_back(command);
    return true;
}

void Application::runDeferredCommands()
{
    // A tick nested inside the application gets here too: it must leave the
    // commands to the tick that is applying.
    while (!m_deferred.empty() && !m_watch.applying()) {
        // The command leaves the queue before it runs, so its own deferred() call sees that
        // nothing is being applied and runs it instead of queueing it again.
        const Command command = m_deferred.front();
        m_deferred.erase(m_deferred.begin());
        if (command == Command::SwitchFormulaPeriods)
            switchFormulaPeriods();
        else
            clearAndRefetch();
    }
}

void Application::switchFormulaPeriods()
{
    if (deferred(Command::SwitchFormulaPeriods))
        return;
    const std::int32_t chosen = m_view.readFormulaPeriods();
    // Example: a chosen 5 gives an effective 3, which differs from 5, so the choice is ignored; a
    // chosen 2 with 3 in use goes on.
    if (chosen == m_state.formulaPeriods || chosen != AppSettings::effectiveFormulaPeriods(chosen))
        return;
    m_state.formulaPeriods = chosen;
    // The plan switches either way; only the choice is not kept for the next start.
    if (!m_settings.writeFormulaPeriods(chosen))
        m_view.showMessage("公式期数设置保存失败，下次启动时不会保留：无法写入 " + m_settings.path().u8string());
    m_plans.setFormulaPeriods(chosen);
}

void Application::clearAndRefetch()
{
    if (deferred(Command::ClearAndRefetch))
        return;
    m_plans.refetch();
    m_view.showMessage("清理成功！计划已经重新获取。");
}

} // namespace lanxing
