// SPDX-License-Identifier: MIT
#include "common/draw_check.h"
#include "engine/forecast_engine.h"
#include "tests/support/draw_fixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace lanxing {
namespace {

// Forecasts the decimal text of its seed and hits every draw whose first
// number is "01", so that tests choose outcomes and can read the seed back.
class ScriptedPlan final : public PlanType {
public:
    // Sets title, period count and line style through the base-class setters; engineWith passes
    // only a period count, so every engine it builds has line style 2.
    explicit ScriptedPlan(std::string title, std::int32_t periodCount = 3, std::int32_t lineStyle = 2)
    {
        setName(std::move(title));
        setPeriodCount(periodCount);
        setLineStyle(lineStyle);
    }
    std::unique_ptr<PlanType> clone() const override { return std::make_unique<ScriptedPlan>(*this); }
    // The shared generator is ignored, so the forecast text depends on the seed alone: seed 1005
    // gives "1005", which is what lets the seed test compare currentForecast with a computed sum.
    std::string 取下期预测(std::uint32_t seed, SharedRandom&) const override { return std::to_string(seed); }
    // Only the first of the ten pieces is read and the forecast text is ignored, so a draw hits
    // exactly when its first piece is the text "01".
    bool 验证预测(const DrawNumbers& numbers, std::string_view) const override { return numbers.at(0) == "01"; }
    DrawFocus focus(std::string_view) const override { return {DrawFocus::Axis::Positions, {1}}; }
};

// Ten comma-separated pieces, the count processDraw accepts; kMiss swaps only the first two
// pieces, so a hit and a miss differ in nothing else.
constexpr const char* kHit = "01,02,03,04,05,06,07,08,09,10";
constexpr const char* kMiss = "02,01,03,04,05,06,07,08,09,10";

// The reset rule is off by default so that lifecycle cases with several closing misses keep every
// item; the reset test shows two misses would otherwise empty the entry.
ForecastEngine engineWith(std::int32_t periodCount, bool resetOnMisses = false)
{
    ForecastEngine engine;
    engine.appendEntry(ScriptedPlan("计划", periodCount));
    engine.setResetOnMisses(resetOnMisses);
    return engine;
}

// "start-end status checked" for each item, oldest first.
std::vector<std::string> itemsOf(const ForecastEngine& engine)
{
    std::vector<std::string> out;
    for (const ForecastItem& item : engine.entries().at(0).items) {
        const char* status = item.status == ItemStatus::Hit ? "Hit" : item.status == ItemStatus::Miss ? "Miss" : "Open";
        // An item no draw has judged yet has an empty checkedPeriod, which leaves the trailing
        // space in expectations such as "1003-1005 Open ".
        out.push_back(item.startPeriod + "-" + item.endPeriod + " " + status + " " + item.checkedPeriod);
    }
    return out;
}

using Items = std::vector<std::string>;

// The engine-name hash is the absolute value of a signed 32-bit reading, so it can reach
// 0x80000000 when that reading is the minimum; hence the bound is "at most", not "below".
TEST(ForecastEngine, hashesTitlesOverTheirGbkBytes)
{
    // Pinned as an exact value, so any change in how titles are hashed fails here before it shifts
    // forecasts elsewhere.
    EXPECT_EQ(ForecastEngine::titleHashOf("冠军5胆1期"), 14345419u);
    ForecastEngine engine;
    ASSERT_TRUE(engine.adoptPlanByName("冠军5胆1期", "冠军5胆1期", 3));
    EXPECT_EQ(engine.entries().at(0).titleHash, 14345419u);
    // The engine-name hash is the absolute value of a 32-bit reading.
    const std::uint32_t nameHash = engine.setEngineName("测试");
    EXPECT_LE(nameHash, 0x80000000u);
    EXPECT_EQ(nameHash, ForecastEngine::engineNameHashOf("测试"));
    EXPECT_EQ(engine.engineNameHash(), nameHash);
}

TEST(ForecastEngine, itemLifecycle)
{
    struct Case {
        const char* name;
        std::int32_t periodCount;
        std::vector<std::pair<const char*, const char*>> draws; // period, numbers
        Items expected;
    } cases[] = {
        {"first draw makes an item judged at once", 3, {{"1000", kMiss}}, {"1000-1002 Open 1000"}},
        {"misses before the last period keep it open", 3, {{"1000", kMiss}, {"1001", kMiss}},
         {"1000-1002 Open 1001"}},
        {"a miss at the last period closes it", 3, {{"1000", kMiss}, {"1001", kMiss}, {"1002", kMiss}},
         {"1000-1002 Miss 1002", "1003-1005 Open "}},
        {"a hit closes it at once", 3, {{"1000", kMiss}, {"1001", kHit}},
         {"1000-1002 Hit 1001", "1002-1004 Open "}},
        // A draw after the forecast's last period never judges it: the forecast
        // closes at the last draw of its own periods, or goes when none came.
        {"periods gone by close it as judged", 3, {{"1000", kMiss}, {"1004", kMiss}},
         {"1000-1002 Miss 1000", "1004-1006 Open 1004"}},
        {"periods gone by before a hit", 3, {{"1000", kMiss}, {"1004", kHit}},
         {"1000-1002 Miss 1000", "1004-1006 Hit 1004", "1005-1007 Open "}},
        {"a forecast no draw judged goes", 3, {{"1000", kHit}, {"1005", kMiss}},
         {"1000-1002 Hit 1000", "1005-1007 Open 1005"}},
        {"one period: every miss closes", 1, {{"1000", kMiss}, {"1001", kHit}},
         {"1000-1000 Miss 1000", "1001-1001 Hit 1001", "1002-1002 Open "}},
        {"long periods stay exact", 1, {{"20261213001", kMiss}},
         {"20261213001-20261213001 Miss 20261213001", "20261213002-20261213002 Open "}},
        {"periods at the ends of the range saturate", 3, {{"-99999999999999999999", kHit}},
         {"-9223372036854775807--9223372036854775805 Hit -9223372036854775808",
          "-9223372036854775807--9223372036854775805 Open "}},
        {"the largest period", 3, {{"9223372036854775807", kHit}},
         {"9223372036854775807-9223372036854775807 Hit 9223372036854775807",
          "9223372036854775807-9223372036854775807 Open "}},
    };
    // An item spans periodCount periods from its start, and after it closes the next one starts
    // one period past the closing draw: a hit at 1001 with three periods gives "1002-1004", and a
    // miss at 1002 gives "1003-1005". An out-of-range period clamps to the 64-bit limits, so the
    // end saturates and the next item repeats the same range.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh engine, so no items carry over between cases.
        ForecastEngine engine = engineWith(c.periodCount);
        for (const auto& [period, numbers] : c.draws)
            EXPECT_TRUE(engine.processDraw(period, numbers, 7));
        // Seed 7 is used throughout because a draw with seed 0 is accepted but changes nothing.
        EXPECT_EQ(itemsOf(engine), c.expected);
    }
}

TEST(ForecastEngine, rejectsDrawsWithoutTenNumbersAndIgnoresSeedZero)
{
    ForecastEngine engine = engineWith(3);
    ASSERT_TRUE(engine.processDraw("1000", kMiss, 7));
    const Items before = itemsOf(engine);
    // Nine, eleven or no pieces are rejected with false, and the items stay as they were.
    EXPECT_FALSE(engine.processDraw("1001", "01,02,03,04,05,06,07,08,09", 7));
    EXPECT_FALSE(engine.processDraw("1001", "01,02,03,04,05,06,07,08,09,10,11", 7));
    EXPECT_FALSE(engine.processDraw("1001", "", 7));
    // A seed of 0 returns true but is skipped: this hit neither closes the open item nor replaces
    // its recorded numbers, as the next two checks show.
    EXPECT_TRUE(engine.processDraw("1001", kHit, 0));
    EXPECT_EQ(itemsOf(engine), before);
    EXPECT_EQ(engine.entries().at(0).items.back().drawNumbers, kMiss);
}

TEST(ForecastEngine, drawsReadOnceReplayExactlyAsTheirTexts)
{
    // Every plan form, over enough draws for every kind of item, with the
    // reset rule and a history cap both at work.
    const DrawHistory history = testing::makeHistory(400);
    // Each plan is adopted by name with a period count of 2. The copy is taken before any draw, so
    // both engines start from the same entry and the same cap of 150, which the 400 draws overrun.
    for (const char* plan : kPlanNameTable) {
        SCOPED_TRACE(plan);
        ForecastEngine fromText;
        ASSERT_TRUE(fromText.adoptPlanByName(plan, plan, 2));
        fromText.setHistoryCap(150);
        ForecastEngine fromDraws = fromText;
        // The history is walked from its back, so its records run newest first. One engine is fed
        // the record texts directly, the other the Draw that readDraw parses from each record.
        for (auto it = history.rbegin(); it != history.rend(); ++it) {
            ASSERT_TRUE(fromText.processDraw(it->period, it->numbers, it->seed));
            const Draw draw = *readDraw(*it);
            fromDraws.processDraw(draw.period, draw.numbers, draw.seed);
        }
        EXPECT_EQ(fromDraws.formatPlan(plan), fromText.formatPlan(plan));
        const auto& a = fromText.entries().at(0).items;
        const auto& b = fromDraws.entries().at(0).items;
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(b[i].drawNumbers, a[i].drawNumbers);
            EXPECT_EQ(b[i].checkedPeriod, a[i].checkedPeriod);
            EXPECT_EQ(b[i].start, a[i].start);
            EXPECT_EQ(b[i].end, a[i].end);
        }
    }
}

TEST(ForecastEngine, numbersTextsThatAreNoOrderAreStillSplitAtCommas)
{
    // Only the ten pieces matter to the engine: unpadded or odd pieces reach
    // the plan as they are written, and the item keeps the text unchanged.
    ForecastEngine engine = engineWith(1);
    // The unpadded "1" is not "01", so the plan misses; with one period, that miss closes the item
    // at once.
    ASSERT_TRUE(engine.processDraw("1000", "1,02,03,04,05,06,07,08,09,10", 7));
    EXPECT_EQ(itemsOf(engine), (Items{"1000-1000 Miss 1000", "1001-1001 Open "}));
    EXPECT_EQ(engine.entries().at(0).items.front().drawNumbers, "1,02,03,04,05,06,07,08,09,10");
    // "x" and the empty piece still count towards the ten, and the first piece is "01", so the
    // item is a hit.
    ASSERT_TRUE(engine.processDraw("1001", "01,x,,04,05,06,07,08,09,10", 7));
    EXPECT_EQ(itemsOf(engine).back(), "1002-1002 Open ");
    EXPECT_EQ(engine.entries().at(0).items.at(1).status, ItemStatus::Hit);
}

// The seed is the sum of engine-name hash, period, addend and title hash, taken modulo 2^32. The
// first draw gives 1000 + 5 + titleHash, with no name hash before setEngineName, and the open
// item's forecast comes from the draw that made it.
TEST(ForecastEngine, seedsMixPeriodAddendAndHashesWrappingTo32Bits)
{
    ForecastEngine engine = engineWith(1);
    const std::uint32_t titleHash = engine.entries().at(0).titleHash;
    ASSERT_TRUE(engine.processDraw("1000", kMiss, 5));
    // The first item and its successor are both seeded by draw 1000.
    EXPECT_EQ(engine.currentForecast("计划"), std::to_string(1000u + 5u + titleHash));

    // An addend of -1 wraps to 0xFFFFFFFF, so adding it subtracts one from the sum.
    ASSERT_TRUE(engine.processDraw("20261213001", kHit, -1));
    // Only the seed sees the period cut to 32 bits; items keep the exact period text, as the
    // long-period lifecycle case shows.
    const auto period = static_cast<std::uint32_t>(20261213001LL); // only the seed wraps
    EXPECT_EQ(engine.currentForecast("计划"), std::to_string(period - 1u + titleHash));

    const std::uint32_t nameHash = engine.setEngineName("引擎");
    ASSERT_TRUE(engine.processDraw("20261213002", kHit, 5));
    EXPECT_EQ(engine.currentForecast("计划"), std::to_string(nameHash + period + 1u + 5u + titleHash));
}

// Two engines with equal plans, draws and seeds must format the same plan text. Then a copy is
// emptied and its period count changed, to show the original keeps its own items and count.
TEST(ForecastEngine, equalInputsGiveEqualForecastsAndCopiesAreDeep)
{
    ForecastEngine a;
    ASSERT_TRUE(a.adoptPlanByName("冠军5胆1期", "冠军5胆1期", 3));
    ForecastEngine b(a);
    ASSERT_TRUE(a.processDraw("1000", kMiss, 12345));
    ASSERT_TRUE(b.processDraw("1000", kMiss, 12345));
    EXPECT_EQ(a.formatPlan("冠军5胆1期"), b.formatPlan("冠军5胆1期"));
    EXPECT_FALSE(a.currentForecast("冠军5胆1期").empty());

    const std::string before = a.formatPlan("冠军5胆1期");
    ForecastEngine c = a;
    c.clearItems();
    // With false and an empty title, the count goes to the first entry, as the lookups test also
    // shows.
    c.setEntryPeriodCount(1, "", false);
    EXPECT_EQ(a.formatPlan("冠军5胆1期"), before);
    EXPECT_EQ(a.entries().at(0).periodCount, 3);
}

TEST(ForecastEngine, resetRuleEmptiesAnEntryAfterRepeatedMisses)
{
    ForecastEngine engine = engineWith(1, /*resetOnMisses=*/true);
    ASSERT_TRUE(engine.processDraw("1000", kMiss, 7));
    // With one period, every miss closes an item at once, and each closing adds a fresh open item.
    EXPECT_EQ(itemsOf(engine), (Items{"1000-1000 Miss 1000", "1001-1001 Open "}));
    // Second closing miss among the three newest: the entry starts over.
    ASSERT_TRUE(engine.processDraw("1001", kMiss, 7));
    EXPECT_EQ(itemsOf(engine), (Items{"1002-1002 Open "}));

    ForecastEngine keep = engineWith(1, /*resetOnMisses=*/false);
    ASSERT_TRUE(keep.processDraw("1000", kMiss, 7));
    ASSERT_TRUE(keep.processDraw("1001", kMiss, 7));
    // Without the rule, both misses and the open item remain.
    EXPECT_EQ(keep.entries().at(0).items.size(), 3u);
}

TEST(ForecastEngine, historyCapDropsTheOldestItem)
{
    ForecastEngine engine = engineWith(1);
    // The open item counts towards the cap: after two hits the entry holds Hit 1000, Hit 1001 and
    // Open 1002. The third draw closes 1002 and adds 1003, and Hit 1000 is dropped.
    engine.setHistoryCap(3);
    ASSERT_TRUE(engine.processDraw("1000", kHit, 7));
    ASSERT_TRUE(engine.processDraw("1001", kHit, 7));
    ASSERT_EQ(engine.entries().at(0).items.size(), 3u);
    ASSERT_TRUE(engine.processDraw("1002", kHit, 7));
    EXPECT_EQ(itemsOf(engine), (Items{"1001-1001 Hit 1001", "1002-1002 Hit 1002", "1003-1003 Open "}));
}

TEST(ForecastEngine, recentRun)
{
    PlanEntry entry;
    // Items are stored oldest first and the window counts back from the newest, so the newest
    // three here are Open, Miss and Hit. With consecutive set, the run must begin at the newest
    // item.
    for (ItemStatus s : {ItemStatus::Hit, ItemStatus::Miss, ItemStatus::Hit, ItemStatus::Miss, ItemStatus::Open})
        entry.items.push_back(ForecastItem{"", "", s, "", "", ""});
    struct Case {
        ItemStatus status;
        std::int32_t window, needed;
        bool consecutive, expected;
    } cases[] = {
        {ItemStatus::Miss, 3, 2, false, false}, // Open, Miss, Hit
        {ItemStatus::Miss, 4, 2, false, true},  // Open, Miss, Hit, Miss
        {ItemStatus::Miss, 4, 2, true, false},  // the newest is Open
        {ItemStatus::Open, 1, 1, true, true},
        {ItemStatus::Hit, 10, 6, false, false}, // fewer items than needed
    };
    for (const Case& c : cases)
        EXPECT_EQ(ForecastEngine::recentRun(entry, c.status, c.window, c.needed, c.consecutive), c.expected)
            << c.window << "/" << c.needed;
}

TEST(ForecastEngine, formatsPlanLines)
{
    PlanEntry entry;
    entry.title = "冠军5胆1期";
    entry.periodCount = 3;
    entry.lineStyle = 2;
    entry.items = {
        {"1001", "1003", ItemStatus::Hit, "02 04 06 08 10", "1002", ""},
        {"1003", "1005", ItemStatus::Miss, "01 02 03 04 05", "1005", ""},
        {"1006", "1008", ItemStatus::Open, "01 03 05 07 09", "", ""},
    };
    ForecastEngine engine;
    // With line style 2, each item prints its range, title and judging period, and the open item's
    // forecast follows after two blank lines.
    EXPECT_EQ(engine.formatEntry(entry, ""),
              "1001→1003期 冠军5胆1期 1002期→中\r\n"
              "1003→1005期 冠军5胆1期 1005期→无\r\n"
              "1006→1008期 冠军5胆1期 等开\r\n"
              "\r\n\r\n 01 03 05 07 09\r\n");

    PlanEntry single;
    single.title = "冠军单双";
    single.periodCount = 1;
    single.lineStyle = 1;
    single.items = {{"1001", "1001", ItemStatus::Hit, "单", "1001", ""}};
    // With line style 1 and one period, the range is a single period, the prefix goes before the
    // title, and the forecast sits in brackets.
    EXPECT_EQ(engine.formatEntry(single, "前缀"), "1001期 前缀冠军单双【单】 1001期→中\r\n");

    single.lineStyle = 5; // no line body
    single.items.push_back(single.items.front());
    // Style 5 has no line body, so each item adds only its start period.
    EXPECT_EQ(engine.formatEntry(single, ""), "1001期 1001期 ");

    entry.items.clear();
    EXPECT_EQ(engine.formatEntry(entry, ""), "");
}

TEST(ForecastEngine, adoptsPlansByName)
{
    ForecastEngine engine;
    // An empty name and an unknown name both fail without adding an entry.
    EXPECT_FALSE(engine.adoptPlanByName("", "计划", 2));
    EXPECT_FALSE(engine.adoptPlanByName("12号单双", "计划", 2));
    EXPECT_EQ(engine.entryCount(), 0);

    ASSERT_TRUE(engine.adoptPlanByName("冠亚和值大小", "和值", 2));
    EXPECT_EQ(engine.entries().at(0).periodCount, 2); // the class leaves it, adoption sets it
    EXPECT_EQ(engine.entries().at(0).lineStyle, 1);

    // 前5独胆 names its entry itself; the period count goes to the entry titled as asked.
    ASSERT_TRUE(engine.adoptPlanByName("前5独胆", "和值", 1));
    // Indexes for entryTitleAt, findEntry and formatEntryAt are 1-based: entry 2 here is
    // entries().at(1).
    EXPECT_EQ(engine.entryTitleAt(2), "前5独胆");
    EXPECT_EQ(engine.entries().at(1).periodCount, 3);
    EXPECT_EQ(engine.entries().at(0).periodCount, 1);

    // The same title twice gives two entries; lookups find the first.
    ASSERT_TRUE(engine.adoptPlanByName("冠军5胆1期", "冠军5胆1期", 1));
    ASSERT_TRUE(engine.adoptPlanByName("冠军3胆", "冠军5胆1期", 2));
    EXPECT_EQ(engine.entryCount(), 4);
    // findEntry returns the first of two entries with this title, at position 3.
    EXPECT_EQ(engine.findEntry("冠军5胆1期"), 3);
    ASSERT_TRUE(engine.processDraw("1000", kMiss, 3));
    const std::string firstPlan = engine.formatEntryAt(3);
    EXPECT_EQ(engine.formatPlan("冠军5胆1期"), firstPlan);
    EXPECT_NE(firstPlan, engine.formatEntryAt(4));

    // Only the first match is removed, so the remaining one moves to position 3 and formatPlan now
    // finds it.
    EXPECT_EQ(engine.removeEntry("冠军5胆1期"), 1);
    EXPECT_EQ(engine.formatPlan("冠军5胆1期"), engine.formatEntryAt(3));
    EXPECT_EQ(engine.removeEntry("无此计划"), 0);
}

TEST(ForecastEngine, lookupsOfMissingEntriesAreEmpty)
{
    ForecastEngine engine = engineWith(3);
    PlanEntry out;
    out.title = "保留";
    // A missing title and index 0 both leave the out-parameter untouched, because indexes start at
    // 1.
    engine.copyEntry("无此计划", out);
    EXPECT_EQ(out.title, "保留");
    engine.copyEntryAt(0, out);
    EXPECT_EQ(out.title, "保留");
    EXPECT_EQ(engine.formatPlan("无此计划"), "");
    EXPECT_EQ(engine.formatEntryAt(2), "");
    EXPECT_EQ(engine.formatEntryAt(0), "");
    // An entry with no items has no forecast to return.
    EXPECT_EQ(engine.currentForecast("计划"), ""); // entry without items
    EXPECT_EQ(engine.entryTitleAt(-1), "");

    engine.setEntryPeriodCount(9, "无此计划", true);
    EXPECT_EQ(engine.entries().at(0).periodCount, 3);
    engine.setEntryPeriodCount(9, "", false);
    EXPECT_EQ(engine.entries().at(0).periodCount, 9);

    ASSERT_TRUE(engine.processDraw("1000", kHit, 1));
    engine.copyEntry("计划", out);
    EXPECT_EQ(out.title, "计划");
    // The items are the hit judged at 1000 and the new open item.
    EXPECT_EQ(out.items.size(), 2u);
    ASSERT_NE(out.plan, nullptr);
    engine.clearItems();
    EXPECT_EQ(out.items.size(), 2u); // a deep copy
    EXPECT_TRUE(engine.entries().at(0).items.empty());
}

TEST(ForecastEngine, periodPlusReadsLeadingDigitsAs64BitIntegers)
{
    // Leading digits are read as a signed 64-bit integer and the rest is ignored. No digits reads
    // as 0, leading zeros are dropped, and the result clamps at the 64-bit maximum.
    EXPECT_EQ(ForecastEngine::periodPlus("20261213001", 1), "20261213002");
    EXPECT_EQ(ForecastEngine::periodPlus("1000", -1), "999");
    EXPECT_EQ(ForecastEngine::periodPlus("0042abc", 0), "42");
    EXPECT_EQ(ForecastEngine::periodPlus("abc", 2), "2");
    EXPECT_EQ(ForecastEngine::periodPlus("99999999999999999999", 1), "9223372036854775807");
}

} // namespace
} // namespace lanxing

namespace lanxing {
namespace {

TEST(ForecastEngine, enginesOnManyThreadsForecastAsOneAlone)
{
    // The reference service replays plans on many threads at once. Each
    // engine draws from its own generator, so a replay on a busy thread gives
    // exactly the plan it gives alone.
    const DrawHistory history = testing::makeHistory(120);
    const auto replay = [&history] {
        ForecastEngine engine;
        engine.adoptPlanByName("冠军5胆1期", "冠军5胆1期", 3);
        engine.setResetOnMisses(false);
        for (auto it = history.rbegin(); it != history.rend(); ++it)
            engine.processDraw(it->period, it->numbers, it->seed);
        return engine.formatPlan("冠军5胆1期");
    };
    // A single run on this thread is the reference. Four threads then replay 150 times each, and
    // the atomic counter adds their mismatches without a data race.
    const std::string alone = replay();
    std::atomic<int> differing{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 150; ++i)
                differing += replay() != alone;
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(differing, 0);
}

} // namespace
} // namespace lanxing
