// SPDX-License-Identifier: MIT
#include "app/shell/draw_watch.h"

#include "app/shell/app_constants.h"
#include "app/shell/draw_catch_up.h"
#include "common/draw_check.h"
#include "common/numbers.h"
#include "service/draw_text.h"

namespace lanxing {

void DrawWatch::onTimerTick()
{
    if (m_state.tickDivider < 2) {
        ++m_state.tickDivider;
        return;
    }
    m_state.tickDivider = 0;
    const std::string countdown = countdownText();
    if (!countdown.empty()) {
        m_view.setCountdownText(countdown);
        return;
    }
    m_view.setCountdownText("正在开奖……");
    m_view.processPendingEvents();
    if (!checkForNewDraw(m_state.currentDraw))
        return;
    // Applying lets window events run; no check may start in between, and
    // the window's commands wait until it is done (see applying()).
    m_busy = true;
    m_applying = true;
    if (m_reload) {
        applyReload(std::move(*m_reload));
        m_reload.reset();
    }
    applyDraws(m_pending);
    m_pending.clear();
    // The start-up page tells of the newest draw too: it is fetched again
    // (the front end keeps the page it has when that fails).
    if (!m_state.startup.advert1.empty())
        m_view.setStartupPageAddress(m_state.startup.advert1);
    m_applying = false;
    m_busy = false;
}

void DrawWatch::applyDraws(const std::vector<DrawRecord>& draws)
{
    if (draws.empty())
        return;
    // Draws that came together (a catch-up) are each shown in turn (a
    // terminal has no other record of them), then written into the plan
    // together: the plan is shown once, for the newest.
    for (const DrawRecord& draw : draws)
        m_view.showCurrentDraw("当前期号：" + draw.period, draw.numbers);
    m_view.processPendingEvents();
    m_plans.onNewDraws(draws);
    for (const DrawRecord& draw : draws) {
        m_state.history.insert(m_state.history.begin(), draw);
        m_view.addHistoryRowAtTop(draw.period, draw.numbers);
    }
}

void DrawWatch::applyReload(DrawHistory history)
{
    m_state.history = std::move(history);
    showHistory();
    m_plans.setFormulaPeriods(m_state.formulaPeriods);
}

void DrawWatch::showHistory()
{
    m_view.clearHistoryRows();
    for (auto it = m_state.history.rbegin(); it != m_state.history.rend(); ++it)
        m_view.addHistoryRowAtTop(it->period, it->numbers);
    if (!m_state.history.empty()) {
        const DrawRecord& newest = m_state.history.front();
        m_view.showCurrentDraw("当前期号：" + newest.period, newest.numbers);
    }
}

std::string DrawWatch::formatRemaining(std::int32_t seconds)
{
    if (seconds < 0)
        return {};
    const auto twoDigits = [](std::int32_t value) {
        return value < 10 ? "0" + std::to_string(value) : std::to_string(value);
    };
    return twoDigits(seconds / 60) + "：" + twoDigits(seconds % 60);
}

std::string DrawWatch::countdownText()
{
    const std::int64_t remaining = m_nextDrawTime - m_clock.nowUtcSeconds();
    return formatRemaining(static_cast<std::int32_t>(remaining));
}

std::optional<std::int64_t> DrawWatch::newestHeldPeriod() const
{
    std::optional<std::int64_t> held = periodNumber(m_accepted.current.period);
    if (!m_state.history.empty()) {
        const std::optional<std::int64_t> top = periodNumber(m_state.history.front().period);
        if (top && (!held || *top > *held))
            held = top;
    }
    return held;
}

void DrawWatch::reportSkipped(const DrawRecord& draw)
{
    // Bounded: the text comes from the service.
    constexpr std::size_t kShown = 64;
    m_view.showNotice("已跳过无效的开奖数据：期号 " + draw.period.substr(0, kShown) + "，开奖号 "
                      + draw.numbers.substr(0, kShown));
}

std::optional<std::chrono::milliseconds> DrawWatch::checkGapFromText(const char* text)
{
    const std::optional<std::int32_t> ms = text ? parseInt32(text) : std::nullopt;
    if (!ms || *ms < 1 || *ms > kCheckGap * 1000)
        return std::nullopt;
    return std::chrono::milliseconds(*ms);
}

bool DrawWatch::checkForNewDraw(DrawPair& pair)
{
    if (m_busy)
        return false;
    const std::int64_t nowMs = m_clock.nowUtcMilliseconds();
    if (nowMs - m_lastCheckMs < m_checkGapMs || nowMs < m_nextDrawTime * 1000)
        return false;
    m_lastCheckMs = nowMs;
    m_busy = true;
    m_pending.clear();
    m_reload.reset();
    // The newest period's last three characters against the accepted period:
    // an unchanged draw costs no further query.
    const std::string newest = m_service.newestPeriod();
    const std::string tail = newest.size() > 3 ? newest.substr(newest.size() - 3) : newest;
    if (tail == m_accepted.current.period) {
        noteCheck(newest.empty() ? CheckOutcome::NoAnswer : CheckOutcome::Usable);
        m_busy = false;
        return false;
    }
    if (!fetchNewestDraw(pair)) {
        noteCheck(failedCallOutcome());
        m_busy = false;
        return false;
    }
    m_outcome = CheckOutcome::Usable;
    const bool accepted = acceptArrival(pair);
    noteCheck(m_outcome);
    m_busy = false;
    m_lastCheckMs = m_clock.nowUtcMilliseconds();
    return accepted;
}

void DrawWatch::takePair(const DrawPair& pair)
{
    m_accepted = pair;
    // A time that cannot be read leaves the next draw in the past: checks go on.
    m_nextDrawTime = parseServiceDateTime(pair.next.drawTime, m_serviceUtcOffset).value_or(0);
}

bool DrawWatch::acceptArrival(const DrawPair& pair)
{
    const DrawRecord& arrived = pair.current;
    if (arrived.period == m_accepted.current.period)
        return false;
    const std::optional<std::int64_t> arrivedPeriod = periodNumber(arrived.period);
    if (!arrivedPeriod) {
        reportSkipped(arrived);
        takePair(pair);
        return false;
    }
    const std::optional<std::int64_t> held = newestHeldPeriod();
    std::vector<DrawRecord> rejected;
    switch (classifyArrival(held, *arrivedPeriod)) {
    case Arrival::Known:
        takePair(pair);
        return false;
    case Arrival::Next:
        if (!isDrawOrder(arrived.numbers)) {
            reportSkipped(arrived);
            takePair(pair);
            return false;
        }
        m_pending.push_back(arrived);
        takePair(pair);
        return true;
    case Arrival::Gap:
    case Arrival::Behind:
        break;
    }
    // Draws are missing, or the service went back: both need its newest draws.
    // When they cannot be had the draw is not taken, and the next check tries
    // again.
    DrawTable table;
    if (!m_service.selectDraw(static_cast<std::int32_t>(kHistoryCount), table)) {
        m_outcome = failedCallOutcome();
        return false;
    }
    std::optional<std::vector<DrawRecord>> missing;
    if (*arrivedPeriod > *held)
        missing = gapDraws(*held, arrived, table, kHistoryCount, rejected);
    if (missing) {
        m_pending = std::move(*missing);
    } else {
        DrawHistory history = realDrawsFromTable(table, kHistoryCount, rejected);
        if (history.empty())
            return false;
        m_reload = std::move(history);
    }
    for (const DrawRecord& draw : rejected)
        reportSkipped(draw);
    takePair(pair);
    return m_reload.has_value() || !m_pending.empty();
}

DrawWatch::CheckOutcome DrawWatch::failedCallOutcome()
{
    return m_service.lastCallAnswered() ? CheckOutcome::Unusable : CheckOutcome::NoAnswer;
}

void DrawWatch::noteCheck(CheckOutcome outcome)
{
    // A late draw is normal; only checks that fail in a row tell of trouble,
    // and the newest failure says which.
    m_failedChecks = outcome == CheckOutcome::Usable ? 0 : m_failedChecks + 1;
    ServiceStatus status = ServiceStatus::Answering;
    if (m_failedChecks >= kUnansweredChecks)
        status = outcome == CheckOutcome::NoAnswer ? ServiceStatus::NotAnswering : ServiceStatus::DataUnusable;
    if (status != m_status) {
        m_status = status;
        m_view.setServiceStatus(status);
    }
}

bool DrawWatch::fetchNewestDraw(DrawPair& pair)
{
    std::vector<std::string> pieces;
    if (!m_service.newestDraw(pieces))
        return false;
    return drawPairFromPieces(pieces, pair);
}

} // namespace lanxing
