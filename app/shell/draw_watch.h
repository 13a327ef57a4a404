// SPDX-License-Identifier: MIT
#pragma once

#include "app/shell/app_state.h"
#include "app/shell/shell_interfaces.h"
#include "engine/plan_manager.h"

namespace lanxing {

// Counts down to the next draw, polls the data service once it is due (at
// most every 6 seconds, never while a check is running) and hands each new
// draw to the window, the history and the plan manager.
class DrawWatch {
public:
    static constexpr std::int64_t kCheckGap = 6; // seconds between checks

    DrawWatch(AppState& state, MainWindowView& view, DrawService& service, Clock& clock, PlanManager& plans)
        : m_state(state), m_view(view), m_service(service), m_clock(clock), m_plans(plans)
    {
    }

    // The countdown timer's handler (every 100 ms; works on every third tick).
    void onTimerTick();
    // Fetches the newest draw into `pair` once the next draw is due; true
    // when it is a new draw, which is then the accepted one.
    bool checkForNewDraw(DrawPair& pair);
    // Minutes and seconds to the next draw ("04：37"); empty once it is due.
    std::string countdownText();
    static std::string formatRemaining(std::int32_t seconds);
    // The newest draw from the service; false unless it has exactly eight pieces.
    bool fetchNewestDraw(DrawPair& pair);

    const DrawPair& accepted() const { return m_accepted; }
    std::int64_t nextDrawTime() const { return m_nextDrawTime; }
    bool busy() const { return m_busy; }

private:
    AppState& m_state;
    MainWindowView& m_view;
    DrawService& m_service;
    Clock& m_clock;
    PlanManager& m_plans;
    DrawPair m_accepted;
    std::int64_t m_nextDrawTime = 0;
    bool m_busy = false;
    std::int64_t m_lastCheck = 0;
};

} // namespace lanxing
