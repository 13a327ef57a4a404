// SPDX-License-Identifier: MIT
#include "engine/plan_manager.h"

#include "tests/support/draw_fixtures.h"

#include <gtest/gtest.h>

namespace lanxing {
namespace {

using lanxing::testing::makeHistory;

class RecordingPlanBox final : public PlanBox {
public:
    void setText(const std::string& newText) override { calls += "text;"; text = newText; }
    void moveCaretToEnd() override { calls += "caret;"; }
    void processPendingEvents() override { calls += "events;"; }
    std::string text;
    std::string calls;
};

// The default plan, bound to a recording box, over a history the test fills.
struct Fixture {
    ForecastEngine engine;
    FixedTickSource ticks{4242};
    DrawHistory history;
    std::int32_t formulaPeriods = 3;
    RecordingPlanBox box;
    PlanManager manager{engine, ticks, history, formulaPeriods};

    Fixture()
    {
        engine.adoptPlanByName("冠军5胆1期", "冠军5胆1期", 3);
        engine.setResetOnMisses(false);
        manager.bind(box, "冠军5胆1期");
    }
    const std::vector<ForecastItem>& items() const { return engine.entries().at(0).items; }
};

PlanEntry entryWith(std::initializer_list<ItemStatus> statuses)
{
    PlanEntry entry;
    for (ItemStatus s : statuses)
        entry.items.push_back(ForecastItem{"", "", s, "", "", ""});
    return entry;
}

TEST(PlanManager, hitRateIsRoundedAndWrittenShortest)
{
    struct Case {
        std::int64_t total, hits;
        const char* expected;
    } cases[] = {{3, 1, "33.33"}, {51, 40, "78.43"}, {4, 2, "50"}, {5, 0, "0"}, {0, 0, "0"},
                 {3, 2, "66.67"}, {8, 1, "12.5"}, {1, 1, "100"}};
    for (const Case& c : cases)
        EXPECT_EQ(PlanManager::formatHitRate(c.total, c.hits), c.expected) << c.total << "/" << c.hits;
}

TEST(PlanManager, planTextEndsWithStatisticsAndRiskNotice)
{
    const PlanEntry entry = entryWith({ItemStatus::Hit, ItemStatus::Miss, ItemStatus::Open});
    EXPECT_EQ(PlanManager::statisticsLine(entry), "当前计划统计：总计3期，中1期，挂1期，中奖率为33.33%");
    EXPECT_EQ(PlanManager::planText("1001→1003期 冠军5胆1期 1002期→中\r\n", entry),
              "1001→1003期 冠军5胆1期 1002期→中\r\n\r\n\r\n"
              "当前计划统计：总计3期，中1期，挂1期，中奖率为33.33%\r\n彩票有风险，投注需谨慎！");
    EXPECT_EQ(PlanManager::statisticsLine(PlanEntry{}), "当前计划统计：总计0期，中0期，挂0期，中奖率为0%");
}

TEST(PlanManager, refreshWritesTextThenCaretThenEvents)
{
    Fixture f;
    f.history = makeHistory(50);
    f.manager.setFormulaPeriods(3);
    EXPECT_EQ(f.box.calls, "text;caret;events;"); // one refresh for the whole rebuild
    EXPECT_EQ(f.box.text, PlanManager::planText(f.engine.formatPlan("冠军5胆1期"), f.engine.entries().at(0)));
    // The newest draw was applied live: it judged the open item.
    EXPECT_EQ(f.items().back().status, ItemStatus::Open);
    EXPECT_NE(f.box.text.find(" " + f.items().back().forecast + "\r\n\r\n\r\n当前计划统计"), std::string::npos);
}

TEST(PlanManager, replayedForecastsDoNotDependOnLaterDraws)
{
    // The same 40 older draws, followed by different newer ones.
    const DrawHistory full = makeHistory(50, 20261213050, 1);
    DrawHistory other = makeHistory(50, 20261213050, 2);
    std::copy(full.begin() + 10, full.end(), other.begin() + 10);

    Fixture a, b, older;
    a.history = full;
    b.history = other;
    older.history.assign(full.begin() + 10, full.end());
    a.manager.setFormulaPeriods(3);
    b.manager.setFormulaPeriods(3);
    older.manager.setFormulaPeriods(3);

    // Every forecast made from the common 40 draws is the same text in all
    // three replays; only the item made by the live newest draw may differ.
    const auto& common = older.items();
    ASSERT_GE(common.size(), 5u);
    for (std::size_t i = 0; i + 1 < common.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(a.items().at(i).startPeriod, common[i].startPeriod);
        EXPECT_EQ(a.items().at(i).forecast, common[i].forecast);
        EXPECT_EQ(b.items().at(i).forecast, common[i].forecast);
    }
    // A replay with another tick count differs at most in its newest forecast.
    Fixture again;
    again.ticks.setValue(99);
    again.history = full;
    again.manager.setFormulaPeriods(3);
    ASSERT_EQ(again.items().size(), a.items().size());
    for (std::size_t i = 0; i + 1 < a.items().size(); ++i)
        EXPECT_EQ(again.items()[i].forecast, a.items()[i].forecast);
}

TEST(PlanManager, replayHitRateIsNotSteered)
{
    // Five numbers of ten hit about half the time; a replay steered towards
    // its next draw would hit far more often. 2000 draws keep the check stable.
    Fixture f;
    f.history = makeHistory(2000);
    f.manager.setReplayCount(2000);
    f.formulaPeriods = 1;
    f.manager.refetch();
    std::size_t hits = 0;
    for (const ForecastItem& item : f.items())
        hits += item.status == ItemStatus::Hit;
    const double rate = static_cast<double>(hits) / static_cast<double>(f.items().size() - 1);
    EXPECT_GT(rate, 0.44);
    EXPECT_LT(rate, 0.56);
}

TEST(PlanManager, replaySkipsEmptyAndUnseededRecordsAndUsesTheNewest50)
{
    const DrawHistory filled = makeHistory(30);

    Fixture reference;
    reference.history = filled;
    reference.manager.setFormulaPeriods(3);

    Fixture withEmpty; // 30 draws, then 20 empty slots
    withEmpty.history = filled;
    withEmpty.history.resize(50);
    withEmpty.manager.setFormulaPeriods(3);
    EXPECT_EQ(withEmpty.box.text, reference.box.text);

    Fixture withUnseeded; // a record with seed 0 is skipped like an empty one
    withUnseeded.history = filled;
    withUnseeded.history.insert(withUnseeded.history.begin() + 5, DrawRecord{"1", "1", "", filled[0].numbers, 0});
    withUnseeded.manager.setFormulaPeriods(3);
    EXPECT_EQ(withUnseeded.box.text, reference.box.text);

    Fixture sixty, fifty;
    sixty.history = makeHistory(60);
    fifty.history.assign(sixty.history.begin(), sixty.history.begin() + 50);
    sixty.manager.setFormulaPeriods(3);
    fifty.manager.setFormulaPeriods(3);
    EXPECT_EQ(sixty.box.text, fifty.box.text);
}

TEST(PlanManager, switchingThePeriodCountRebuildsWithSinglePeriods)
{
    Fixture f;
    f.history = makeHistory(50);
    f.manager.setFormulaPeriods(3);
    const ForecastItem& first = f.items().front();
    EXPECT_NE(f.box.text.find(first.startPeriod + "→" + first.endPeriod + "期 冠军5胆1期 "), std::string::npos);
    f.manager.setFormulaPeriods(1);
    for (const ForecastItem& item : f.items())
        EXPECT_EQ(item.startPeriod, item.endPeriod);
    EXPECT_EQ(f.engine.entries().at(0).periodCount, 1);
    // Every line starts with a single period: "20261213002期 冠军5胆1期 …".
    EXPECT_NE(f.box.text.rfind(f.items().front().startPeriod + "期 冠军5胆1期 ", 0), std::string::npos);
    // 49 replayed draws and the live one each close an item, plus the open one.
    EXPECT_EQ(f.items().size(), 51u);
}

TEST(PlanManager, liveDrawsExtendThePlan)
{
    Fixture f;
    f.history = makeHistory(50);
    f.manager.setFormulaPeriods(1);
    const std::size_t before = f.items().size();
    DrawRecord next = makeHistory(1, 20261213051, 7).front();
    f.manager.onNewDraw(next);
    EXPECT_EQ(f.items().size(), before + 1);
    EXPECT_EQ(f.items()[before - 1].checkedPeriod, "20261213051");
    next.numbers = "01,02"; // rejected: nothing changes but the box is refreshed
    f.box.calls.clear();
    f.manager.onNewDraw(next);
    EXPECT_EQ(f.items().size(), before + 1);
    EXPECT_EQ(f.box.calls, "text;caret;events;");
}

} // namespace
} // namespace lanxing
