// SPDX-License-Identifier: MIT
#pragma once

#include "app/shell/app_state.h"
#include "app/shell/shell_interfaces.h"
#include "common/service_time.h"
#include "engine/plan_manager.h"

#include <chrono>
#include <optional>
#include <vector>

namespace lanxing {

// Counts down to the next draw, polls the data service once it is due (at
// most every 6 seconds by default, never while a check is running) and hands each new
// draw to the window, the history and the plan manager.
//
// Every draw is applied exactly once and in period order: a draw that is
// already held is not applied again, draws missed while the service could
// not be reached are fetched and applied before the newest one, and a service
// whose history went back (it was reset) makes the program reload the newest
// draws and rebuild the plan. Data that is not a real draw is skipped with a
// notice.
class DrawWatch {
public:
    static constexpr std::int64_t kCheckGap = 6; // seconds between checks, unless set otherwise

    DrawWatch(AppState& state, MainWindowView& view, DrawService& service, Clock& clock, PlanManager& plans)
        : m_state(state), m_view(view), m_service(service), m_clock(clock), m_plans(plans)
    {
    }

    // The zone the service writes its date-times in, as seconds east of UTC.
    void setServiceUtcOffset(std::int64_t seconds) { m_serviceUtcOffset = seconds; }
    // The least time between two checks (tests against a service that draws
    // several times a second shorten it).
    void setCheckGap(std::chrono::milliseconds gap) { m_checkGapMs = gap.count(); }
    // The gap LANXING_CHECK_GAP_MS names (milliseconds, 1 up to the default
    // gap); nothing for no text or any other.
    static std::optional<std::chrono::milliseconds> checkGapFromText(const char* text);

    // The countdown timer's handler (every 100 ms; works on every third tick).
    void onTimerTick();
    // Fetches the newest draw into `pair` once the next draw is due; true
    // when there are new draws to apply (see onTimerTick), the newest of
    // which is then the accepted one.
    bool checkForNewDraw(DrawPair& pair);
    // Minutes and seconds to the next draw ("04：37"); empty once it is due.
    std::string countdownText();
    static std::string formatRemaining(std::int32_t seconds);
    // The newest draw from the service; false unless it has exactly eight pieces.
    bool fetchNewestDraw(DrawPair& pair);

    // Fills the history list from DrawHistory, newest at the top, and shows
    // the newest draw held.
    void showHistory();
    // The newest period the program holds: the accepted draw or the top of
    // DrawHistory, whichever is newer; nothing when neither is a number.
    std::optional<std::int64_t> newestHeldPeriod() const;
    // One notice per draw that is skipped because it is not a real draw.
    void reportSkipped(const DrawRecord& draw);

    const DrawPair& accepted() const { return m_accepted; }
    std::int64_t nextDrawTime() const { return m_nextDrawTime; }
    bool busy() const { return m_busy; }
    // True while new draws (or a reloaded history) are being applied. Window
    // events run in between; a command that rebuilds the plan must wait.
    bool applying() const { return m_applying; }
    // Answering, or from the third failed check in a row until a check
    // succeeds, whether the service gave no answer or data that could not
    // be used.
    ServiceStatus serviceStatus() const { return m_status; }

private:
    // Decides what the fetched pair brings; may fetch the newest draws.
    bool acceptArrival(const DrawPair& pair);
    void takePair(const DrawPair& pair);
    // Applies draws, oldest first, and shows the plan once.
    void applyDraws(const std::vector<DrawRecord>& draws);
    void applyReload(DrawHistory history);
    // Counts the checks that failed in a row and tells the view when the
    // service's status changes.
    enum class CheckOutcome { Usable, NoAnswer, Unusable };
    // What a failed service call means: no answer, or an answer of no use.
    CheckOutcome failedCallOutcome();
    void noteCheck(CheckOutcome outcome);

    AppState& m_state;
    MainWindowView& m_view;
    DrawService& m_service;
    Clock& m_clock;
    PlanManager& m_plans;
    DrawPair m_accepted;
    std::int64_t m_nextDrawTime = 0;
    std::int64_t m_serviceUtcOffset = kDefaultServiceUtcOffset;
    bool m_busy = false;
    bool m_applying = false;
    std::int64_t m_checkGapMs = kCheckGap * 1000;
    std::int64_t m_lastCheckMs = 0;
    int m_failedChecks = 0;
    ServiceStatus m_status = ServiceStatus::Answering;
    CheckOutcome m_outcome = CheckOutcome::Usable; // of the check in progress
    // What the last check found: draws to apply, oldest first, or a whole
    // new history to rebuild from.
    std::vector<DrawRecord> m_pending;
    std::optional<DrawHistory> m_reload;
};

} // namespace lanxing
