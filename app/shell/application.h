// SPDX-License-Identifier: MIT
#pragma once

#include "app/shell/app_settings.h"
#include "app/shell/app_state.h"
#include "app/shell/draw_watch.h"
#include "app/shell/startup_steps.h"
#include "engine/plan_manager.h"

#include <vector>

namespace lanxing {

// The program's long-lived objects and values, in their order of creation
// (destroyed in reverse), and what happens at start and on each command.
// The front end supplies the window (or console), the splash, the plan box,
// the service and the clocks.
class Application {
public:
    Application(MainWindowView& view, PlanBox& planBox, SplashController& splash, DrawService& service,
                Clock& clock, TickSource& ticks, AppSettings settings, Endpoints endpoints);

    // The main window's creation: settings, splash, connect, draw load, timer.
    // False when start-up failed (its messages have been shown).
    bool start();

    // The front end's update facility, used by the connect step.
    void setSelfUpdate(SelfUpdate& update) { m_context.selfUpdate = &update; }

    // Where the plan's record goes from now on (one view: the window's 统计
    // window or the console); after start-up it is shown at once.
    void setRecordView(RecordView& view);

    // The countdown timer's handler; commands that came in while draws were
    // being applied run after it.
    void onTimerTick();
    // 切换: applies the chosen formula period count when it differs. While
    // draws are being applied it waits until they are.
    void switchFormulaPeriods();
    // 清理计划并重新获取: rebuilds the plan and confirms; waits as 切换 does.
    void clearAndRefetch();

    AppState& state() { return m_state; }
    const AppSettings& settings() const { return m_settings; }
    ForecastEngine& engine() { return m_engine; }
    DrawWatch& watch() { return m_watch; }

private:
    enum class Command { SwitchFormulaPeriods, ClearAndRefetch };
    // Queues `command` while draws are being applied; false when it may run now.
    bool deferred(Command command);
    void runDeferredCommands();
    void showRecord();

    MainWindowView& m_view;
    SplashController& m_splash;
    AppSettings m_settings;
    AppState m_state;
    ForecastEngine m_engine;
    PlanManager m_plans;
    DrawWatch m_watch;
    StartupContext m_context;
    StartupSteps m_steps;
    RecordView* m_recordView = nullptr;
    std::vector<Command> m_deferred; // in the order they were given
};

} // namespace lanxing
