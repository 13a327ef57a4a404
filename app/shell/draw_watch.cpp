// SPDX-License-Identifier: MIT
#include "app/shell/draw_watch.h"

#include "common/local_time.h"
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
    const DrawRecord draw = m_state.currentDraw.current;
    m_view.showCurrentDraw("当前期号：" + draw.period, draw.numbers);
    m_view.processPendingEvents();
    m_plans.onNewDraw(draw);
    m_state.history.insert(m_state.history.begin(), draw);
    m_view.addHistoryRowAtTop(draw.period, draw.numbers);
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

bool DrawWatch::checkForNewDraw(DrawPair& pair)
{
    if (m_busy)
        return false;
    const std::int64_t now = m_clock.nowUtcSeconds();
    if (now - m_lastCheck < kCheckGap || now < m_nextDrawTime)
        return false;
    m_lastCheck = now;
    m_busy = true;
    // The newest period's last three characters against the accepted period:
    // an unchanged draw costs no further query.
    const std::string newest = m_service.newestPeriod();
    const std::string tail = newest.size() > 3 ? newest.substr(newest.size() - 3) : newest;
    if (tail == m_accepted.current.period) {
        m_busy = false;
        return false;
    }
    if (!fetchNewestDraw(pair)) {
        m_busy = false;
        return false;
    }
    m_busy = false;
    m_lastCheck = m_clock.nowUtcSeconds();
    if (pair.current.period == m_accepted.current.period)
        return false;
    m_accepted = pair;
    // A time that cannot be read leaves the next draw in the past: checks go on.
    m_nextDrawTime = parseLocalDateTime(pair.next.drawTime).value_or(0);
    return true;
}

bool DrawWatch::fetchNewestDraw(DrawPair& pair)
{
    std::vector<std::string> pieces;
    if (!m_service.newestDraw(pieces))
        return false;
    return drawPairFromPieces(pieces, pair);
}

} // namespace lanxing
