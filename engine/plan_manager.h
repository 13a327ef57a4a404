// SPDX-License-Identifier: MIT
#pragma once

#include "common/draw_types.h"
#include "common/tick_source.h"
#include "engine/forecast_engine.h"
#include "engine/plan_box.h"
#include "engine/plan_record.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace lanxing {

// Links the shell and the forecast engine: rebuilds the plan from the stored
// draw history, applies every new draw, and writes the plan lines with their
// statistics into the plan box.
class PlanManager {
public:
    static constexpr std::size_t kDefaultReplayCount = 50;
    static constexpr const char* kRiskNotice = "彩票有风险，投注需谨慎！";

    // `history` (newest first) and `formulaPeriods` belong to the shell and
    // are read whenever the plan is rebuilt.
    PlanManager(ForecastEngine& engine, TickSource& ticks, const DrawHistory& history,
                const std::int32_t& formulaPeriods);

    // Shows the entry titled `title` in `box` from now on.
    void bind(PlanBox& box, std::string title);
    const std::string& planTitle() const { return m_planTitle; }

    // Called after every refresh of the plan, before pending window events
    // run: what follows the plan (its record) updates with it.
    void setRefreshListener(std::function<void()> listener) { m_refreshListener = std::move(listener); }
    // The record of the shown entry (an empty record when there is none).
    PlanRecord record(RecordDetail detail = RecordDetail::Figures) const;

    // How many of the newest records a rebuild replays (50 in the program).
    void setReplayCount(std::size_t count) { m_replayCount = count; }

    // Applies one draw as it arrives, seeded with the tick count, and
    // refreshes the plan box. A record without ten numbers changes nothing.
    void onNewDraw(const DrawRecord& draw);
    // Applies draws that arrived together, oldest first, each as onNewDraw
    // does, and refreshes the plan box once at the end.
    void onNewDraws(const std::vector<DrawRecord>& draws);
    // Writes the plan lines and the statistics into the plan box.
    void refreshPlanText();
    // Rebuilds for the current formula period count.
    void refetch();
    // Gives every entry `periods` periods per forecast and rebuilds the plan:
    // the replayed records oldest first, each seeded with its own seed (records
    // without ten numbers or with seed 0 are skipped), then the newest live.
    void setFormulaPeriods(std::int32_t periods);

    // The plan text for an entry: its plan lines, a blank line, the statistics
    // line and the risk notice.
    static std::string planText(std::string planLines, const PlanEntry& entry);
    // "当前计划统计：总计…期，中…期，挂…期，中奖率为…%".
    static std::string statisticsLine(const PlanEntry& entry);
    // The hit rate in percent, rounded half away from zero to two places and
    // written in the shortest form with at most 13 significant digits
    // (33.33, 50, 0). "0" when there are no items.
    static std::string formatHitRate(std::int64_t total, std::int64_t hits);

private:
    ForecastEngine& m_engine;
    TickSource& m_ticks;
    const DrawHistory& m_history;
    const std::int32_t& m_formulaPeriods;
    PlanBox* m_box = nullptr;
    std::string m_planTitle;
    std::size_t m_replayCount = kDefaultReplayCount;
    std::function<void()> m_refreshListener;
};

} // namespace lanxing
