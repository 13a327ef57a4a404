// SPDX-License-Identifier: MIT
#include "engine/plan_manager.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace lanxing {

// Only references are kept, so the engine, tick source, history and period count must outlive the
// manager.
PlanManager::PlanManager(ForecastEngine& engine, TickSource& ticks, const DrawHistory& history,
                         const std::int32_t& formulaPeriods)
    : m_engine(engine)
    , m_ticks(ticks)
    , m_history(history)
    , m_formulaPeriods(formulaPeriods)
{
}

void PlanManager::bind(PlanBox& box, std::string title)
{
    // The box is held by pointer and must outlive the manager or be rebound; before any bind, a
    // refresh writes no text but still calls the listener.
    m_box = &box;
    m_planTitle = std::move(title);
}

void PlanManager::onNewDraw(const DrawRecord& draw)
{
    // The tick count is narrowed to 32 bits to serve as the draw's seed.
    m_engine.processDraw(draw.period, draw.numbers, static_cast<std::int32_t>(m_ticks.tickCount()));
    refreshPlanText();
}

void PlanManager::onNewDraws(const std::vector<DrawRecord>& draws)
{
    // Draws are applied in vector order, so the caller passes the oldest first; the single refresh
    // follows the last.
    for (const DrawRecord& draw : draws)
        m_engine.processDraw(draw.period, draw.numbers, static_cast<std::int32_t>(m_ticks.tickCount()));
    refreshPlanText();
}

void PlanManager::refreshPlanText()
{
    // The statistics come from a copy of the titled entry, and the plan lines from formatPlan for
    // the same title.
    PlanEntry entry;
    m_engine.copyEntry(m_planTitle, entry);
    const std::string text = planText(m_engine.formatPlan(m_planTitle), entry);
    if (m_box) {
        m_box->setText(text);
        m_box->moveCaretToEnd();
    }
    // The listener runs whether or not a box is bound.
    if (m_refreshListener)
        m_refreshListener();
    // Last step on purpose: a handler run from here finds this update complete.
    if (m_box)
        m_box->processPendingEvents();
}

PlanRecord PlanManager::record(RecordDetail detail) const
{
    // findEntry counts from 1 and gives 0 for no match, so position 3 reads entries()[2].
    const std::int32_t position = m_engine.findEntry(m_planTitle);
    if (position == 0)
        return PlanRecord{};
    return recordOf(m_engine.entries()[static_cast<std::size_t>(position - 1)], detail);
}

void PlanManager::refetch()
{
    // Reads the shell's period count through the reference, so a rebuild sees its current value.
    setFormulaPeriods(m_formulaPeriods);
}

void PlanManager::setFormulaPeriods(std::int32_t periods)
{
    m_engine.clearItems();
    m_engine.setEntryPeriodCount(periods, "", false);
    if (m_history.empty()) {
        refreshPlanText();
        return;
    }
    // With the default 50 and a 30-record history, 30 records are used.
    const std::size_t count = std::min(m_replayCount, m_history.size());
    // Runs i from count-1 down to 1, oldest first; index 0 is skipped here. With count 3 it visits
    // 2, then 1.
    for (std::size_t i = count; i-- > 1;) {
        const DrawRecord& record = m_history[i];
        m_engine.processDraw(record.period, record.numbers, record.seed);
    }
    // The newest record is always applied, even with a replay count of 0, seeded by the tick
    // count, and it triggers the refresh.
    onNewDraw(m_history.front());
}

std::string PlanManager::planText(std::string planLines, const PlanEntry& entry)
{
    std::string text = std::move(planLines);
    // CRLF breaks; the doubled one leaves a blank line before the statistics.
    text += "\r\n\r\n";
    text += statisticsLine(entry);
    text += "\r\n";
    text += kRiskNotice;
    return text;
}

std::string PlanManager::statisticsLine(const PlanEntry& entry)
{
    const auto total = static_cast<std::int64_t>(entry.items.size());
    std::int64_t hits = 0;
    std::int64_t misses = 0;
    for (const ForecastItem& item : entry.items) {
        // Each comparison adds 0 or 1; open items count toward the total only.
        hits += item.status == ItemStatus::Hit;
        misses += item.status == ItemStatus::Miss;
    }
    return "当前计划统计：总计" + std::to_string(total) + "期，中" + std::to_string(hits) + "期，挂"
        + std::to_string(misses) + "期，中奖率为" + formatHitRate(total, hits) + "%";
}

std::string PlanManager::formatHitRate(std::int64_t total, std::int64_t hits)
{
    if (total <= 0)
        return "0";
    // 100 / (total / hits): with no hit the quotient is infinite and the rate 0.
    const double rate = 100.0 / (static_cast<double>(total) / static_cast<double>(hits));
    // Total 3 with 1 hit gives 33.333…, then 3333.33 rounds to 3333, which is 33.33.
    const double rounded = std::round(rate * 100.0) / 100.0;
    char buffer[32];
    // to_chars is locale-independent, unlike printf's "%.13g".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, rounded, std::chars_format::general, 13);
    // to_chars writes no terminator; result.ptr marks the end of the text.
    return std::string(buffer, result.ptr);
}

} // namespace lanxing
