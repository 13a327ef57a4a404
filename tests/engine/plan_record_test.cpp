// SPDX-License-Identifier: MIT
// A plan's record against chance.
#include "engine/plan_manager.h"
#include "engine/plan_record.h"

#include "tests/support/draw_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace lanxing {
namespace {

// An entry of the default plan with hand-made forecasts, each of five
// numbers for 冠军 (a chance of 1/2 a draw).
PlanEntry entryWith(std::initializer_list<ForecastItem> items)
{
    // configureByName hands back a pointer into this local prototype set, which is gone once the
    // function returns, so the entry keeps its own clone; the 3 is the plan's period count.
    PlanPrototypes prototypes;
    PlanEntry entry;
    entry.plan = prototypes.configureByName("冠军5胆1期", "冠军5胆1期", 3)->clone();
    entry.title = "冠军5胆1期";
    entry.items = items;
    return entry;
}

ForecastItem item(const char* start, const char* end, ItemStatus status, const char* checked = "")
{
    // An empty period text gives 0 instead of reaching std::stoll, which would throw
    // std::invalid_argument on it.
    const auto number = [](const char* period) { return period[0] ? std::stoll(period) : 0; };
    // Every item forecasts the same five numbers, the checked period defaults to empty, and the
    // start and end numbers are parsed from the period texts.
    return ForecastItem{start, end, status, "02 05 07 08 10", checked, "", number(start), number(end)};
}

TEST(PlanRecord, chanceOfAForecastOpenForSeveralPeriods)
{
    // The chance of at least one hit in n periods is 1 − (1 − p)^n, so 1 − 0.5³ = 0.875 and 1 −
    // 0.9² = 0.19.
    EXPECT_DOUBLE_EQ(chanceWithin(0.5, 3), 0.875);
    EXPECT_DOUBLE_EQ(chanceWithin(0.5, 1), 0.5);
    EXPECT_DOUBLE_EQ(chanceWithin(0.1, 2), 0.19);
    EXPECT_DOUBLE_EQ(chanceWithin(0.5, 0), 0.5); // an item covers at least its own period
}

TEST(PlanRecord, countsRunsOpenItemAndDistanceFromChance)
{
    // The first three items each span three periods and the next two one period each; the open
    // item counts toward periods but not toward hits, misses, rate or chance.
    const PlanEntry entry = entryWith({
        item("1001", "1003", ItemStatus::Hit, "1002"),  // three periods: chance 0.875
        item("1003", "1005", ItemStatus::Miss, "1005"),
        item("1006", "1008", ItemStatus::Miss, "1008"),
        item("1009", "1009", ItemStatus::Hit, "1009"),  // one period: chance 0.5
        item("1010", "1010", ItemStatus::Hit, "1010"),
        item("1011", "1013", ItemStatus::Open),
    });
    const PlanRecord r = recordOf(entry);
    EXPECT_EQ(r.periods, 6);
    EXPECT_EQ(r.hits, 3);
    EXPECT_EQ(r.misses, 2);
    EXPECT_TRUE(r.hasOpen);
    EXPECT_EQ(r.openStart, "1011");
    EXPECT_EQ(r.openEnd, "1013");
    // The rate is taken over the five closed items only, so it is 3 / 5.
    EXPECT_DOUBLE_EQ(r.rate, 0.6);
    // Expected hits 3 × 0.875 + 2 × 0.5 = 3.625; spread √(3 × 0.875 × 0.125 + 2 × 0.25).
    EXPECT_DOUBLE_EQ(r.chance, 3.625 / 5);
    EXPECT_DOUBLE_EQ(r.spread, std::sqrt(0.828125));
    // The score is (3 − 3.625) / √0.828125 ≈ −0.687, which the line below prints as −0.69σ.
    EXPECT_NEAR(r.sigma, (3 - 3.625) / std::sqrt(0.828125), 1e-12);
    // Runs ignore the open item, so the current run is the two closing hits, and the two misses in
    // a row give the longest miss run.
    EXPECT_EQ(r.runStatus, ItemStatus::Hit);
    EXPECT_EQ(r.currentRun, 2);
    EXPECT_EQ(r.longestHitRun, 2);
    EXPECT_EQ(r.longestMissRun, 2);
    EXPECT_TRUE(r.course.empty()); // only when asked for
    // The chance prints as 3.625 / 5 = 72.50%, and the waiting range appears only because hasOpen
    // is set.
    EXPECT_EQ(recordLine(r), "计划记录：总计6期，中3期，挂2期，等开1011→1013期，中奖率60.00%，随机中奖率72.50%"
                             "（-0.69σ），当前连中2期，最长连中2期，最长连挂2期");

    // These are four one-period items: 2 hits are expected with spread √(4 × 0.25) = 1, so one hit
    // scores (1 − 2) / 1 = −1.00σ, and the line has no waiting range.
    const PlanRecord missing = recordOf(entryWith({item("1", "1", ItemStatus::Hit), item("2", "2", ItemStatus::Miss),
                                                   item("3", "3", ItemStatus::Miss), item("4", "4", ItemStatus::Miss)}));
    EXPECT_EQ(formatCurrentRun(missing), "连挂3期");
    EXPECT_EQ(missing.longestMissRun, 3);
    EXPECT_FALSE(missing.hasOpen);
    EXPECT_EQ(recordLine(missing), "计划记录：总计4期，中1期，挂3期，中奖率25.00%，随机中奖率50.00%（-1.00σ），"
                                   "当前连挂3期，最长连中1期，最长连挂3期");

    // With no closed items every rate is 0, the score prints as +0.00σ rather than coming from a
    // division by zero, and the current run shows as —.
    EXPECT_EQ(recordLine(recordOf(PlanEntry{})), "计划记录：总计0期，中0期，挂0期，中奖率0.00%，随机中奖率0.00%"
                                                 "（+0.00σ），当前—，最长连中0期，最长连挂0期");
}

TEST(PlanRecord, courseFollowsEveryClosedItemWithTheExactBand)
{
    PlanEntry entry = entryWith({});
    // Every fourth item misses, so 5 of the 20 are misses and 15 are hits.
    for (int i = 1; i <= 20; ++i) {
        const std::string period = std::to_string(1000 + i);
        entry.items.push_back(item("", "", i % 4 == 0 ? ItemStatus::Miss : ItemStatus::Hit));
        // item("", "") leaves both period numbers at 0, so the texts and numbers are set here by
        // hand.
        entry.items.back().startPeriod = entry.items.back().endPeriod = period;
        entry.items.back().start = entry.items.back().end = 1000 + i;
    }
    entry.items.push_back(item("1021", "1021", ItemStatus::Open));
    const PlanRecord r = recordOf(entry, RecordDetail::WithCourse);
    // There is one point per closed item, and the open 1021 item adds none.
    ASSERT_EQ(r.course.size(), 20u);
    EXPECT_DOUBLE_EQ(r.course[0].rate, 1.0);
    // After items 1 to 4 the rate is 3 / 4, and at the end it is 15 / 20.
    EXPECT_DOUBLE_EQ(r.course[3].rate, 0.75);
    EXPECT_DOUBLE_EQ(r.course.back().rate, 0.75);
    for (const RecordPoint& p : r.course)
        EXPECT_DOUBLE_EQ(p.chance, 0.5);
    // One forecast at 1/2: either outcome lies in the band.
    EXPECT_DOUBLE_EQ(r.course[0].low, 0.0);
    EXPECT_DOUBLE_EQ(r.course[0].high, 1.0);
    // Twenty at 1/2: P(H <= 5) = 2.07 % and P(H <= 6) = 5.77 %, P(H <= 13) =
    // 94.23 % and P(H <= 14) = 97.93 %, so 95 % of random plans lie in 6 to 14 hits.
    EXPECT_DOUBLE_EQ(r.course.back().low, 0.3);
    EXPECT_DOUBLE_EQ(r.course.back().high, 0.7);
}

// Appends a tag for each call, in order, so a test can compare the sequence of box updates with
// the moment the listener ran.
class RecordingPlanBox final : public PlanBox {
public:
    void setText(const std::string&) override { calls += "text;"; }
    void moveCaretToEnd() override { calls += "caret;"; }
    void processPendingEvents() override { calls += "events;"; }
    std::string calls;
};

TEST(PlanRecord, chartRangeIsWholeTenthsAroundEverythingDrawn)
{
    // The cases expect these bounds: the lowest value drawn is floored to a tenth and the highest
    // is ceiled. A value already on a tenth is pushed one tenth out, all bounds stay within 0 to
    // 1, and an empty course gives 0 to 1.
    struct Case {
        std::vector<RecordPoint> course;
        double bottom, top;
    } cases[] = {
        {{}, 0.0, 1.0},
        {{{0.75, 0.5, 0.35, 0.65}}, 0.3, 0.8},                        // rate above the band
        {{{0.55, 0.5, 0.42, 0.58}, {0.57, 0.5, 0.45, 0.55}}, 0.4, 0.6}, // two points
        {{{0.7, 0.7, 0.7, 0.7}}, 0.6, 0.8},                           // a whole tenth gets room both ways
        {{{1.0, 0.95, 0.92, 1.0}}, 0.9, 1.0},                         // capped at 1
        {{{0.0, 0.01, 0.0, 0.02}}, 0.0, 0.1},                         // capped at 0
        {{{0.55, 0.55, 0.55, 0.55}}, 0.5, 0.6},
    };
    for (const Case& c : cases) {
        const ChartRange range = chartRange(c.course);
        // Tenths are not exact in binary, so the bounds are compared within a tolerance.
        EXPECT_NEAR(range.bottom, c.bottom, 1e-12) << c.course.size();
        EXPECT_NEAR(range.top, c.top, 1e-12) << c.course.size();
    }
}

TEST(PlanRecord, planManagerTellsItsListenerBeforeEventsRun)
{
    ForecastEngine engine;
    ASSERT_TRUE(engine.adoptPlanByName("冠军5胆1期", "冠军5胆1期", 3));
    engine.setResetOnMisses(false);
    FixedTickSource ticks{4242};
    DrawHistory history = testing::makeHistory(50);
    std::int32_t periods = 3;
    RecordingPlanBox box;
    PlanManager manager(engine, ticks, history, periods);
    manager.bind(box, "冠军5胆1期");
    PlanRecord seen;
    // The listener logs its own tag into the same string and snapshots the record at the moment it
    // runs.
    manager.setRefreshListener([&] {
        box.calls += "record;";
        seen = manager.record();
    });
    manager.setFormulaPeriods(3);
    // The box is written and its caret moved, then the listener runs, and only after it are
    // pending events processed.
    EXPECT_EQ(box.calls, "text;caret;record;events;");
    const PlanRecord direct = recordOf(engine.entries().front());
    EXPECT_EQ(recordLine(seen), recordLine(direct));
    // The record counts every item of the engine's first entry, open ones included.
    EXPECT_EQ(seen.periods, static_cast<std::int64_t>(engine.entries().front().items.size()));
    // When the course is asked for, it has one point per closed item.
    EXPECT_EQ(manager.record(RecordDetail::WithCourse).course.size(), static_cast<std::size_t>(direct.closed()));
}

} // namespace
} // namespace lanxing
