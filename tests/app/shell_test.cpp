// SPDX-License-Identifier: MIT
#include "app/console/console_front_end.h"
#include "app/console/terminal.h"
#include "app/shell/app_constants.h"
#include "app/shell/application.h"
#include "app/shell/draw_catch_up.h"
#include "common/draw_check.h"
#include "common/service_time.h"
#include "common/text_encoding.h"
#include "tests/app/shell_fakes.h"
#include "tests/support/environment.h"
#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

namespace lanxing {
namespace {

namespace fs = std::filesystem;
using namespace lanxing::testing;

fs::path scratchDirectory(const std::string& name)
{
    const fs::path dir = lanxing::testing::scratchPath("lanxing-shell-" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

TEST(DrawWatch, formatsTheRemainingTime)
{
    struct Case {
        std::int32_t seconds;
        const char* text;
    } cases[] = {{59, "00：59"}, {0, "00：00"}, {7505, "125：05"}, {277, "04：37"}, {600, "10：00"}, {-1, ""}};
    for (const Case& c : cases)
        EXPECT_EQ(DrawWatch::formatRemaining(c.seconds), c.text) << c.seconds;
}

struct WatchFixture : ::testing::Test {
    AppState state;
    RecordingView view;
    ScriptedService service;
    ManualClock clock;
    FixedTickSource ticks{9};
    ForecastEngine engine;
    RecordingPlanBox box;
    PlanManager plans{engine, ticks, state.history, state.formulaPeriods};
    DrawWatch watch{state, view, service, clock, plans};

    // Three ticks: the work runs on the third.
    void tick()
    {
        for (int i = 0; i < 3; ++i)
            watch.onTimerTick();
    }
    // The service writes Beijing time, whatever zone the program runs in.
    static std::string timeText(std::int64_t epoch) { return formatServiceDateTime(epoch); }

    // A plan that follows the history: 50 draws up to period 050, accepted.
    void startAt050()
    {
        engine.adoptPlanByName(kDefaultPlanName, kPlanName, 3);
        plans.bind(box, kPlanName);
        state.formulaPeriods = 3;
        state.history = makeHistory(50);
        plans.setFormulaPeriods(3);
        service.setNewest("20261213050", state.history.front().numbers, timeText(clock.now - 1));
        watch.checkForNewDraw(state.currentDraw);
        watch.showHistory();
    }
    // Publishes `newest` as the service's newest draw, with `rows` as its
    // recent list, and lets the watch check once.
    void publish(const DrawRecord& newest, const DrawHistory& rows)
    {
        service.setNewest(newest.period, newest.numbers, timeText(clock.now - 1));
        service.rows.clear();
        for (const DrawRecord& r : rows)
            service.rows.push_back({r.tag, r.period, r.drawTime, r.numbers, std::to_string(r.seed)});
        clock.now += DrawWatch::kCheckGap;
        tick();
    }
    std::vector<std::string> rowPeriods() const
    {
        std::vector<std::string> periods;
        for (const std::string& row : view.rows)
            periods.push_back(row.substr(0, row.find(' ')));
        return periods;
    }
};

// True when every judged forecast was judged by a draw of its own periods.
bool everyJudgementInItsPeriods(const ForecastEngine& engine)
{
    for (const ForecastItem& item : engine.entries().front().items) {
        if (item.status == ItemStatus::Open)
            continue;
        const std::int64_t judged = *periodNumber(item.checkedPeriod);
        if (judged < *periodNumber(item.startPeriod) || judged > *periodNumber(item.endPeriod))
            return false;
    }
    return true;
}

// Periods from `first` to `last`, newest first, as the history list shows them.
std::vector<std::string> periodsDown(std::int64_t last, std::int64_t first)
{
    std::vector<std::string> periods;
    for (std::int64_t p = last; p >= first; --p)
        periods.push_back(std::to_string(p));
    return periods;
}

TEST_F(WatchFixture, countsDownThenDrawsAndAcceptsTheNewDraw)
{
    engine.adoptPlanByName(kDefaultPlanName, kPlanName, 1);
    plans.bind(box, kPlanName);
    state.formulaPeriods = 1;
    state.history = makeHistory(50);
    plans.setFormulaPeriods(1);

    service.setNewest("20261213051", "03,01,02,04,05,06,07,08,09,10", timeText(clock.now + 59));
    ASSERT_TRUE(watch.checkForNewDraw(state.currentDraw));
    EXPECT_EQ(watch.nextDrawTime(), clock.now + 59);

    watch.onTimerTick();
    watch.onTimerTick();
    EXPECT_EQ(view.countdown, ""); // the work runs on every third tick only
    watch.onTimerTick();
    EXPECT_EQ(view.countdown, "00：59");
    clock.now += 59;
    tick();
    EXPECT_EQ(view.countdown, "00：00");
    clock.now += 1;
    service.period = "20261213051"; // not published yet: same draw
    service.pieces[1] = "20261213051";
    tick();
    EXPECT_EQ(view.countdown, "正在开奖……");
    EXPECT_TRUE(view.rows.empty());

    // Published: shown, handed to the plan and the history, in that order.
    const std::size_t items = engine.entries().front().items.size();
    clock.now += DrawWatch::kCheckGap;
    service.setNewest("20261213052", "10,09,08,07,06,05,04,03,02,01", timeText(clock.now + 300));
    tick();
    EXPECT_EQ(view.periodLabel, "当前期号：20261213052");
    EXPECT_EQ(view.numbers, "10,09,08,07,06,05,04,03,02,01");
    EXPECT_EQ(state.history.front().period, "20261213052");
    EXPECT_EQ(state.history.size(), 51u);
    EXPECT_EQ(view.rows.front(), "20261213052 10,09,08,07,06,05,04,03,02,01");
    EXPECT_EQ(engine.entries().front().items.size(), items + 1);
    EXPECT_NE(box.text.find("20261213052期→"), std::string::npos);
    tick();
    EXPECT_EQ(view.countdown, "05：00");
}

TEST_F(WatchFixture, checksAreTheGapApartAndTheGapCanBeShortened)
{
    startAt050();
    clock.now += 3600; // long past the next draw: only the gap holds checks back
    const auto checksOver = [&](int steps, int stepMs) {
        const int before = service.periodQueries;
        for (int i = 0; i < steps; ++i) {
            clock.ms += stepMs;
            clock.now += clock.ms / 1000;
            clock.ms %= 1000;
            tick();
        }
        return service.periodQueries - before;
    };
    EXPECT_EQ(checksOver(60, 300), 3); // 18 s at the default gap of 6 s
    watch.setCheckGap(std::chrono::milliseconds(200));
    EXPECT_EQ(checksOver(10, 300), 10); // each tick's work, 300 ms apart
    watch.setCheckGap(std::chrono::milliseconds(700));
    EXPECT_EQ(checksOver(14, 100), 2);

    // The seam's text: milliseconds from 1 up to the default gap, nothing else.
    struct Case {
        const char* text;
        std::optional<std::int64_t> ms;
    } cases[] = {{"200", 200}, {"1", 1}, {"6000", 6000}, {nullptr, {}}, {"", {}}, {"0", {}}, {"6001", {}},
                 {"-5", {}}, {" 200", {}}, {"200ms", {}}, {"99999999999", {}}};
    for (const Case& c : cases) {
        const auto gap = DrawWatch::checkGapFromText(c.text);
        EXPECT_EQ(gap.has_value(), c.ms.has_value()) << (c.text ? c.text : "(none)");
        if (gap && c.ms) {
            EXPECT_EQ(gap->count(), *c.ms) << c.text;
        }
    }
}

TEST_F(WatchFixture, theStartupPageIsFetchedAgainAfterEveryNewDraw)
{
    state.startup.advert1 = "http://svc/advert1.html";
    startAt050();
    view.events.clear();
    clock.now += DrawWatch::kCheckGap;
    tick(); // the same draw: nothing new, no fetch
    EXPECT_TRUE(view.events.empty());
    const DrawHistory next = makeHistory(1, 20261213051, 4);
    publish(next.front(), next);
    EXPECT_EQ(view.events, std::vector<std::string>{"page http://svc/advert1.html"});
}

TEST_F(WatchFixture, checksAtMostEverySixSecondsAndNeverNested)
{
    service.setNewest("1000", "01,02,03,04,05,06,07,08,09,10", "not a time");
    ASSERT_TRUE(watch.checkForNewDraw(state.currentDraw));
    EXPECT_EQ(watch.nextDrawTime(), 0); // unreadable: due at once, checks go on
    const int queries = service.periodQueries;
    clock.now += 5;
    EXPECT_FALSE(watch.checkForNewDraw(state.currentDraw));
    EXPECT_EQ(service.periodQueries, queries);
    clock.now += 1;
    EXPECT_FALSE(watch.checkForNewDraw(state.currentDraw)); // same draw again
    EXPECT_EQ(service.periodQueries, queries + 1);
}

TEST_F(WatchFixture, preCheckComparesTheLastThreeCharacters)
{
    // The accepted period "123" matches the tail of "2026123": no draw query.
    service.setNewest("123", "01,02,03,04,05,06,07,08,09,10", "");
    ASSERT_TRUE(watch.checkForNewDraw(state.currentDraw));
    service.period = "2026123";
    clock.now += 6;
    EXPECT_FALSE(watch.checkForNewDraw(state.currentDraw));
    EXPECT_EQ(service.drawQueries, 1);

    // An empty newest period matches the empty period at start: no draw query.
    WatchFixture::TearDown();
    AppState fresh;
    DrawWatch empty{fresh, view, service, clock, plans};
    service.period = "";
    service.drawQueries = 0;
    EXPECT_FALSE(empty.checkForNewDraw(fresh.currentDraw));
    EXPECT_EQ(service.drawQueries, 0);
}

TEST_F(WatchFixture, acceptsOnlyEightPieces)
{
    service.setNewest("1000", "01,02,03,04,05,06,07,08,09,10", "");
    const std::vector<std::string> eight = service.pieces;
    for (std::size_t count : {7u, 9u}) {
        service.pieces = eight;
        service.pieces.resize(count, "x");
        clock.now += 6;
        DrawPair pair;
        EXPECT_FALSE(watch.checkForNewDraw(pair)) << count;
        EXPECT_FALSE(watch.busy());
    }
    service.pieces = eight;
    clock.now += 6;
    DrawPair pair;
    EXPECT_TRUE(watch.checkForNewDraw(pair));
    EXPECT_EQ(watch.accepted().current.seed, 77);
}

TEST_F(WatchFixture, missedDrawsAreAppliedInOrderBeforeTheNewOne)
{
    startAt050();
    // Four draws went by while the service could not be reached.
    const DrawHistory served = makeHistory(60, 20261213054, 2);
    publish(served.front(), served);
    EXPECT_EQ(service.selectCounts, std::vector<std::int32_t>{50});
    EXPECT_EQ(rowPeriods(), periodsDown(20261213054, 20261213001));
    EXPECT_EQ(state.history.size(), 54u);
    EXPECT_EQ(state.history[3], served[3]); // 051 with the service's numbers
    EXPECT_EQ(view.periodLabel, "当前期号：20261213054");
    EXPECT_TRUE(everyJudgementInItsPeriods(engine)) << box.text;
    EXPECT_NE(box.text.find("20261213054期→"), std::string::npos);

    // A period the service itself never drew (056) is simply skipped.
    DrawHistory withHole = makeHistory(60, 20261213057, 3);
    withHole.erase(withHole.begin() + 1);
    publish(withHole.front(), withHole);
    std::vector<std::string> expected = periodsDown(20261213057, 20261213001);
    expected.erase(expected.begin() + 1);
    EXPECT_EQ(rowPeriods(), expected);
    EXPECT_TRUE(everyJudgementInItsPeriods(engine)) << box.text;

    // The recent list cannot be had: nothing is taken, the next check retries.
    service.selectOk = false;
    const DrawHistory later = makeHistory(60, 20261213060, 4);
    publish(later.front(), later);
    EXPECT_EQ(state.history.front().period, "20261213057");
    service.selectOk = true;
    publish(later.front(), later);
    const std::vector<std::string> rows = rowPeriods();
    EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + 4),
              (std::vector<std::string>{"20261213060", "20261213059", "20261213058", "20261213057"}));
    EXPECT_EQ(state.history.front().period, "20261213060");
}

TEST_F(WatchFixture, moreMissedThanTheListHoldsOrAResetServiceRebuildsFromTheNewest)
{
    startAt050();
    const DrawHistory farAhead = makeHistory(50, 20261213200, 5);
    publish(farAhead.front(), farAhead);
    EXPECT_EQ(state.history, farAhead);
    EXPECT_EQ(rowPeriods(), periodsDown(20261213200, 20261213151));
    EXPECT_EQ(view.periodLabel, "当前期号：20261213200");
    EXPECT_EQ(box.text.find("20261213150"), std::string::npos);
    EXPECT_TRUE(everyJudgementInItsPeriods(engine)) << box.text;

    // The service's history went back (it was reset): reload, never judge backwards.
    const DrawHistory reset = makeHistory(50, 20261213010, 6);
    publish(reset.front(), reset);
    EXPECT_EQ(state.history, reset);
    EXPECT_EQ(rowPeriods(), periodsDown(20261213010, 20261212961));
    EXPECT_TRUE(everyJudgementInItsPeriods(engine)) << box.text;
    EXPECT_EQ(box.text.find("20261213200"), std::string::npos);
}

TEST_F(WatchFixture, malformedDrawsAreSkippedWithANotice)
{
    startAt050();
    const std::size_t items = engine.entries().front().items.size();
    const std::string plan = box.text;
    struct Case {
        const char* numbers;
    } cases[] = {{"01,01,01,01,01,01,01,01,01,01"}, {"aa,bb,99,-1,05,06,07,08,09,10"},
                 {"01,02,03,04,05,06,07,08,09"}, {"01,02,03,04,05,06,07,08,09,10,11"}, {""}};
    std::int64_t period = 20261213051;
    for (const Case& c : cases) {
        view.notices.clear();
        const DrawRecord bad{"1", std::to_string(period++), "", c.numbers, 5};
        publish(bad, {bad});
        EXPECT_EQ(view.notices.size(), 1u) << c.numbers;
        EXPECT_EQ(engine.entries().front().items.size(), items) << c.numbers;
        EXPECT_EQ(box.text, plan);
        EXPECT_EQ(state.history.size(), 50u);
        EXPECT_EQ(view.periodLabel, "当前期号：20261213050");
    }
    // Periods that are not canonical decimal are malformed draws too: zero
    // padding would let one period arrive again under another text.
    for (const std::string& odd : {"0" + std::to_string(period), "00" + std::to_string(period),
                                   "+" + std::to_string(period), " " + std::to_string(period),
                                   std::to_string(period) + " ", std::string("-1")}) {
        view.notices.clear();
        const DrawRecord bad{"1", odd, "", "10,09,08,07,06,05,04,03,02,01", 5};
        publish(bad, {bad});
        EXPECT_EQ(view.notices.size(), 1u) << odd;
        EXPECT_EQ(engine.entries().front().items.size(), items) << odd;
        EXPECT_EQ(state.history.size(), 50u) << odd;
    }
    // The next real draw is applied as usual.
    const DrawRecord good{"1", std::to_string(period), "", "10,09,08,07,06,05,04,03,02,01", 5};
    publish(good, {good});
    EXPECT_EQ(state.history.front().period, good.period);
    EXPECT_EQ(state.history.front().numbers, good.numbers);
    EXPECT_TRUE(everyJudgementInItsPeriods(engine)) << box.text;
}

// A table row of a draw.
std::vector<std::string> rowOf(const DrawRecord& r)
{
    return {r.tag, r.period, r.drawTime, r.numbers, std::to_string(r.seed)};
}

// The answer a sloppy service gives for `draws` (newest first): every third
// draw from the fourth on left out (holes), the rest in a fixed shuffled
// order, then six of them answered again with other numbers, then the same
// periods written with zero padding, a sign or spaces. The draws the answer
// really holds are returned in `kept`, newest first.
DrawTable sloppyAnswer(const DrawHistory& draws, DrawHistory& kept)
{
    kept.clear();
    for (std::size_t i = 0; i < draws.size(); ++i) {
        if (!(i >= 3 && i % 3 == 0))
            kept.push_back(draws[i]);
    }
    DrawTable table;
    for (std::size_t i = 0; i < kept.size(); ++i)
        table.push_back(rowOf(kept[(i * 7) % kept.size()])); // 7 is prime to every size used here
    for (std::size_t i = 0; i < 6; ++i) {
        DrawRecord again = kept[i * 2];
        again.numbers = "10,09,08,07,06,05,04,03,02,01";
        table.push_back(rowOf(again));
    }
    for (const char* form : {"0", "00", "+", " "}) {
        DrawRecord odd = kept[1];
        odd.period = form + odd.period;
        table.push_back(rowOf(odd));
    }
    return table;
}

// True when no draw closed two forecasts.
bool noDrawClosedTwoLines(const ForecastEngine& engine)
{
    std::vector<std::string> closers;
    for (const ForecastItem& item : engine.entries().front().items) {
        if (item.status == ItemStatus::Open)
            continue;
        if (std::find(closers.begin(), closers.end(), item.checkedPeriod) != closers.end())
            return false;
        closers.push_back(item.checkedPeriod);
    }
    return true;
}

TEST(CatchUp, anAnswerIsReadInPeriodOrderOncePerPeriodAndOnlyAsFarAsAsked)
{
    DrawHistory kept;
    const DrawTable table = sloppyAnswer(makeHistory(40), kept);
    std::vector<DrawRecord> rejected;
    EXPECT_EQ(realDrawsFromTable(table, table.size(), rejected), kept);
    // The padded, signed and spaced periods are malformed draws.
    ASSERT_EQ(rejected.size(), 4u);
    for (const DrawRecord& draw : rejected)
        EXPECT_NE(draw.period, kept[1].period);

    // Rows past the request are not read, whatever the service sends.
    DrawTable many;
    for (const DrawRecord& draw : makeHistory(3000))
        many.push_back(rowOf(draw));
    rejected.clear();
    const DrawHistory first = realDrawsFromTable(many, 50, rejected);
    EXPECT_EQ(first, makeHistory(50));

    // A gap is filled from the answer in period order, each period once.
    rejected.clear();
    const DrawHistory served = makeHistory(40, 20261213090);
    const std::optional<std::vector<DrawRecord>> gap =
        gapDraws(20261213070, served.front(), sloppyAnswer(served, kept), 50, rejected);
    ASSERT_TRUE(gap);
    std::vector<DrawRecord> expected;
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
        if (*periodNumber(it->period) > 20261213070)
            expected.push_back(*it);
    }
    EXPECT_EQ(*gap, expected);
    EXPECT_EQ(rejected.size(), 4u);
}

TEST_F(WatchFixture, aCatchUpFromASloppyAnswerJudgesEachForecastInItsPeriodsOnly)
{
    startAt050();
    DrawHistory kept;
    const DrawHistory served = makeHistory(45, 20261213070, 7);
    const DrawTable answer = sloppyAnswer(served, kept);
    service.setNewest(served.front().period, served.front().numbers, timeText(clock.now - 1));
    service.rows = answer;
    clock.now += DrawWatch::kCheckGap;
    tick();

    std::vector<std::string> expected;
    for (const DrawRecord& draw : kept) {
        if (*periodNumber(draw.period) > 20261213050)
            expected.push_back(draw.period);
    }
    const std::vector<std::string> periods = rowPeriods();
    EXPECT_EQ(std::vector<std::string>(periods.begin(), periods.begin() + static_cast<std::ptrdiff_t>(expected.size())),
              expected);
    EXPECT_EQ(periods[expected.size()], "20261213050");
    EXPECT_EQ(state.history.size(), 50 + expected.size());
    EXPECT_EQ(view.notices.size(), 4u);
    EXPECT_TRUE(everyJudgementInItsPeriods(engine)) << box.text;
    EXPECT_TRUE(noDrawClosedTwoLines(engine)) << box.text;
}

TEST_F(WatchFixture, aCatchUpAppliesAtMostTheRowsAskedForAndShowsThePlanOnce)
{
    startAt050();
    // Five draws behind, the service answers with every row it has.
    const DrawHistory near = makeHistory(3000, 20261213055, 8);
    service.setNewest(near.front().period, near.front().numbers, timeText(clock.now - 1));
    service.rows.clear();
    for (const DrawRecord& draw : near)
        service.rows.push_back(rowOf(draw));
    const int writes = box.writes;
    clock.now += DrawWatch::kCheckGap;
    tick();
    EXPECT_EQ(box.writes - writes, 1);
    EXPECT_EQ(state.history.size(), 55u);
    EXPECT_EQ(state.history.front().period, "20261213055");

    // Three thousand draws behind: the 50 rows asked for do not reach back,
    // so the newest 50 are taken and the plan rebuilt from them, once.
    const DrawHistory far = makeHistory(3000, 20261216055, 9);
    service.setNewest(far.front().period, far.front().numbers, timeText(clock.now - 1));
    service.rows.clear();
    for (const DrawRecord& draw : far)
        service.rows.push_back(rowOf(draw));
    const int before = box.writes;
    clock.now += DrawWatch::kCheckGap;
    tick();
    EXPECT_EQ(box.writes - before, 1);
    EXPECT_EQ(state.history, makeHistory(50, 20261216055, 9));
    EXPECT_EQ(view.rows.size(), 50u);
    EXPECT_TRUE(everyJudgementInItsPeriods(engine)) << box.text;
}

TEST_F(WatchFixture, countdownReadsTheServicesZoneWhateverTheLocalOne)
{
    lanxing::testing::TimeZoneOverride timeZone;
    for (const char* zone : {"UTC", "America/New_York", "Asia/Shanghai", "Asia/Kolkata", "Pacific/Kiritimati"}) {
        timeZone.set(zone);
        AppState fresh;
        DrawWatch local{fresh, view, service, clock, plans};
        service.setNewest("20261213051", "03,01,02,04,05,06,07,08,09,10", timeText(clock.now + 277));
        ASSERT_TRUE(local.checkForNewDraw(fresh.currentDraw));
        EXPECT_EQ(local.countdownText(), "04：37") << zone;

        // A service in another zone, configured as such.
        DrawWatch utc{fresh, view, service, clock, plans};
        utc.setServiceUtcOffset(0);
        service.setNewest("20261213051", "03,01,02,04,05,06,07,08,09,10", formatServiceDateTime(clock.now + 59, 0));
        ASSERT_TRUE(utc.checkForNewDraw(fresh.currentDraw));
        EXPECT_EQ(utc.countdownText(), "00：59") << zone;
    }
}

TEST(AppSettings, readsAndWritesTheFormulaPeriodCount)
{
    const fs::path dir = scratchDirectory("settings");
    AppSettings settings(dir);
    EXPECT_EQ(settings.readFormulaPeriods(), 3); // no file
    EXPECT_FALSE(fs::exists(settings.path()));

    ASSERT_TRUE(settings.writeFormulaPeriods(2));
    EXPECT_EQ(settings.readFormulaPeriods(), 2);
    // GBK on disk: section and key as GBK bytes.
    const std::string bytes = readFile(settings.path());
    EXPECT_NE(bytes.find("[\xC0\xBD\xD0\xC7"), std::string::npos) << bytes; // [澜星
    EXPECT_NE(bytes.find("\xB9\xAB\xCA\xBD\xC6\xDA\xCA\xFD"), std::string::npos); // 公式期数

    struct Case {
        const char* stored;
        std::int32_t read;
        std::int32_t effective;
    } cases[] = {{"2", 2, 2}, {"1", 1, 1}, {"7", 7, 3}, {"9", 9, 3}, {"0", 0, 3}, {"-1", -1, 3}, {"abc", 0, 3}, {"", 0, 3}};
    for (const Case& c : cases) {
        std::ofstream(settings.path(), std::ios::binary)
            << "[" << utf8ToGbk(kSoftwareName) << "]\r\n" << utf8ToGbk("公式期数") << "=" << c.stored << "\r\n";
        EXPECT_EQ(settings.readFormulaPeriods(), c.read) << c.stored;
        EXPECT_EQ(AppSettings::effectiveFormulaPeriods(settings.readFormulaPeriods()), c.effective);
    }

    // A file larger than any settings file (here a valid one padded past the
    // limit): read as unreadable, the defaults, and not replaced by a write.
    {
        std::ofstream big(settings.path(), std::ios::binary);
        big << "[" << utf8ToGbk(kSoftwareName) << "]\r\n" << utf8ToGbk("公式期数") << "=2\r\n";
        big << std::string(AppSettings::kMaxFileBytes, ';');
    }
    const auto bigSize = fs::file_size(settings.path());
    EXPECT_EQ(settings.readFormulaPeriods(), 3);
    EXPECT_FALSE(settings.writeFormulaPeriods(1));
    EXPECT_EQ(fs::file_size(settings.path()), bigSize);

    // A directory where the file should be: the defaults, and a write that fails.
    fs::remove(settings.path());
    fs::create_directory(settings.path());
    EXPECT_EQ(settings.readFormulaPeriods(), 3);
    EXPECT_FALSE(settings.writeFormulaPeriods(2));
    fs::remove_all(dir);
}

// The whole start-up against scripted services.
struct StartupFixture : ::testing::Test {
    fs::path dir = scratchDirectory("startup");
    RecordingView view;
    RecordingPlanBox box;
    RecordingSplash splash;
    ScriptedService service;
    ManualClock clock;
    FixedTickSource ticks{5};
    std::unique_ptr<Application> app;

    void SetUp() override
    {
        service.setNewest("20261213050", "01,02,03,04,05,06,07,08,09,10", "2026-12-13 12:05:00");
        service.setRows(50);
        app = std::make_unique<Application>(view, box, splash, service, clock, ticks, AppSettings(dir),
                                            Endpoints{"http://primary/appinit.php", "http://fallback/"});
    }
    void TearDown() override { fs::remove_all(dir); }
};

TEST_F(StartupFixture, theRecordViewFollowsEveryChangeOfThePlan)
{
    RecordingRecordView records(box);
    app->setRecordView(records);
    EXPECT_TRUE(records.records.empty()); // nothing to show before start-up
    ASSERT_TRUE(app->start());
    ASSERT_FALSE(records.records.empty());
    const auto expectCurrent = [&] {
        const PlanEntry& entry = app->engine().entries().front();
        const PlanRecord& shown = records.records.back();
        EXPECT_EQ(records.planTexts.back(), box.text); // given with the plan it describes
        EXPECT_EQ(recordLine(shown), recordLine(recordOf(entry)));
        EXPECT_EQ(shown.course.size(), static_cast<std::size_t>(shown.closed()));
    };
    expectCurrent();

    const std::size_t before = records.records.size();
    view.chosen = 1;
    app->switchFormulaPeriods();
    EXPECT_GT(records.records.size(), before);
    expectCurrent();

    // A view set after start-up gets the record at once.
    RecordingRecordView late(box);
    app->setRecordView(late);
    ASSERT_EQ(late.records.size(), 1u);
    EXPECT_EQ(recordLine(late.records[0]), recordLine(records.records.back()));
}

TEST_F(StartupFixture, startsAndShowsTheFirstPlan)
{
    view.splash = &splash;
    ASSERT_TRUE(app->start());
    // The splash stays up, saying what start-up does, until the window is shown.
    EXPECT_EQ(splash.shown, (std::vector<std::string>{"正在连接服务器……", "正在连接服务器……\n第 1 次尝试",
                                                      "正在获取开奖数据……"}));
    EXPECT_TRUE(view.shown);
    EXPECT_TRUE(view.splashOpenWhenShown);
    EXPECT_FALSE(splash.open);
    EXPECT_EQ(view.caption, kSoftwareName);
    EXPECT_EQ(view.chosen, 3);
    EXPECT_EQ(app->state().formulaPeriods, 3);
    EXPECT_EQ(service.inits, std::vector<std::string>{"http://primary/appinit.php"});
    EXPECT_EQ(service.selectCounts, std::vector<std::int32_t>{50});
    EXPECT_EQ(view.events, std::vector<std::string>{"page http://svc/advert1.html"});
    EXPECT_EQ(view.periodLabel, "当前期号：20261213050");
    ASSERT_EQ(view.rows.size(), 50u);
    EXPECT_EQ(view.rows.front().substr(0, 11), app->state().history.front().period);
    EXPECT_NE(box.text.find("当前计划统计：总计"), std::string::npos);
    EXPECT_TRUE(view.timerRunning);
    EXPECT_TRUE(app->state().startupComplete);
    EXPECT_TRUE(view.messages.empty());
}

TEST_F(StartupFixture, fallsBackToTheLocalService)
{
    service.acceptingUrl = "http://fallback/";
    ASSERT_TRUE(app->start());
    EXPECT_EQ(service.inits, (std::vector<std::string>{"http://primary/appinit.php", "http://fallback/"}));
    EXPECT_EQ(splash.shown[2], "正在连接备用服务器……\n第 1 次尝试");
}

TEST_F(StartupFixture, connectFailureShowsOneMessageAfterTheSplashIsGone)
{
    service.acceptingUrl = "none";
    EXPECT_FALSE(app->start());
    EXPECT_FALSE(splash.open);
    // The message as the service client words it, then what was tried and
    // what to do.
    EXPECT_EQ(view.messages,
              std::vector<std::string>{service.error
                                       + "\n已尝试：http://primary/appinit.php、http://fallback/。"
                                         "请确认数据服务正在运行；随程序附带的参考数据服务用 lanxing-service 启动。"});
    EXPECT_FALSE(view.timerRunning);
}

TEST_F(StartupFixture, drawLoadFailureAndShortHistories)
{
    service.selectOk = false;
    service.error = "获取最新开奖数据失败!服务暂停 错误代码：1007";
    EXPECT_FALSE(app->start());
    EXPECT_FALSE(splash.open);
    EXPECT_FALSE(view.shown);
    EXPECT_EQ(view.messages, (std::vector<std::string>{"查询最近开奖数据失败！获取最新开奖数据失败!服务暂停 错误代码：1007",
                                                       "获取网络开奖数据失败！"}));

    // Thirty rows: thirty draws and thirty rows, nothing padded with empty draws.
    RecordingView view2;
    RecordingSplash splash2;
    service.selectOk = true;
    service.setRows(30);
    Application second(view2, box, splash2, service, clock, ticks, AppSettings(dir),
                       Endpoints{"http://primary/appinit.php", "http://fallback/"});
    ASSERT_TRUE(second.start());
    EXPECT_EQ(second.state().history.size(), 30u);
    EXPECT_EQ(view2.rows.size(), 30u);

    // No row that is a real draw: start-up fails with the usual message.
    RecordingView view3;
    RecordingSplash splash3;
    service.rows = {{"1", "20261213050", "", "01,01,01,01,01,01,01,01,01,01", "5"}, {"1", "x", "", "", "5"}};
    Application third(view3, box, splash3, service, clock, ticks, AppSettings(dir),
                      Endpoints{"http://primary/appinit.php", "http://fallback/"});
    EXPECT_FALSE(third.start());
    EXPECT_EQ(view3.messages, std::vector<std::string>{"获取网络开奖数据失败！"});
    EXPECT_EQ(view3.notices.size(), 2u);
}

TEST_F(StartupFixture, aDrawHeldSinceStartIsNeverAppliedAgain)
{
    // The newest draw cannot be had at start: the history alone is held.
    service.drawOk = false;
    ASSERT_TRUE(app->start());
    EXPECT_EQ(view.periodLabel, "当前期号：20261213050");
    const std::string plan = box.text;
    service.drawOk = true;
    for (int i = 0; i < 3; ++i) {
        clock.now += DrawWatch::kCheckGap;
        for (int t = 0; t < 3; ++t)
            app->onTimerTick();
    }
    EXPECT_EQ(view.rows.size(), 50u);
    EXPECT_EQ(app->state().history.size(), 50u);
    EXPECT_EQ(box.text, plan);
    EXPECT_EQ(app->watch().accepted().current.period, "20261213050"); // the countdown has its next draw

    service.setNewest("20261213051", "10,09,08,07,06,05,04,03,02,01", "2026-12-13 12:10:00");
    clock.now = *parseServiceDateTime("2026-12-13 12:05:00") + DrawWatch::kCheckGap;
    app->watch().checkForNewDraw(app->state().currentDraw);
    EXPECT_EQ(app->watch().accepted().current.period, "20261213051");
}

TEST_F(StartupFixture, aSloppyAnswerAtStartGivesThePlanOfItsDrawsInOrder)
{
    DrawHistory kept;
    service.rows = sloppyAnswer(makeHistory(40), kept);
    ASSERT_TRUE(app->start());
    EXPECT_EQ(app->state().history, kept);
    EXPECT_EQ(view.notices.size(), 4u);
    EXPECT_TRUE(everyJudgementInItsPeriods(app->engine())) << box.text;
    EXPECT_TRUE(noDrawClosedTwoLines(app->engine())) << box.text;

    // The same plan as from a service that answers with those draws in order.
    RecordingView view2;
    RecordingPlanBox box2;
    RecordingSplash splash2;
    service.rows.clear();
    for (const DrawRecord& draw : kept)
        service.rows.push_back(rowOf(draw));
    Application tidy(view2, box2, splash2, service, clock, ticks, AppSettings(dir),
                     Endpoints{"http://primary/appinit.php", "http://fallback/"});
    ASSERT_TRUE(tidy.start());
    EXPECT_EQ(box.text, box2.text);
}

TEST_F(StartupFixture, commandsGivenWhileDrawsAreAppliedWaitUntilTheyAre)
{
    ASSERT_TRUE(app->start());
    // Five draws behind: the catch-up lets window events run, and the user
    // clicks 切换 (to 1) and 清理计划并重新获取 in the middle of it.
    const DrawHistory served = makeHistory(55, 20261213055, 3);
    service.setNewest(served.front().period, served.front().numbers, "2026-12-13 12:10:00");
    service.rows.clear();
    for (const DrawRecord& draw : served)
        service.rows.push_back(rowOf(draw));
    bool clicked = false;
    const auto click = [&] {
        if (!app->watch().applying() || clicked)
            return;
        clicked = true;
        view.chosen = 1;
        app->switchFormulaPeriods();
        app->clearAndRefetch();
        EXPECT_EQ(app->state().formulaPeriods, 3); // not yet
    };
    view.onPump = click;
    box.onPump = click;
    clock.now = *parseServiceDateTime("2026-12-13 12:05:00") + DrawWatch::kCheckGap;
    for (int t = 0; t < 3; ++t)
        app->onTimerTick();
    view.onPump = nullptr;
    box.onPump = nullptr;
    ASSERT_TRUE(clicked);

    EXPECT_EQ(app->state().formulaPeriods, 1);
    EXPECT_EQ(view.messages, std::vector<std::string>{"清理成功！计划已经重新获取。"});
    EXPECT_EQ(app->state().history.size(), 55u);
    EXPECT_EQ(app->state().history.front().period, "20261213055");
    // Both commands saw the whole catch-up: the plan is the one a rebuild
    // from the complete history gives.
    const std::string shown = box.text;
    app->clearAndRefetch();
    EXPECT_EQ(box.text, shown);
    EXPECT_TRUE(everyJudgementInItsPeriods(app->engine())) << box.text;
}

TEST_F(StartupFixture, anInvalidStoredCountRunsWithThreeAndKeepsTheFile)
{
    const std::string stored = "[" + utf8ToGbk(kSoftwareName) + "]\r\n" + utf8ToGbk("公式期数") + "=9\r\n";
    std::ofstream(dir / fs::u8path("配置.ini"), std::ios::binary) << stored;
    ASSERT_TRUE(app->start());
    EXPECT_EQ(view.chosen, 3);
    EXPECT_EQ(app->state().formulaPeriods, 3);
    EXPECT_EQ(app->engine().entries().front().periodCount, 3);
    const ForecastItem& first = app->engine().entries().front().items.front();
    EXPECT_EQ(*periodNumber(first.endPeriod) - *periodNumber(first.startPeriod), 2);
    EXPECT_EQ(readFile(dir / fs::u8path("配置.ini")), stored);

    // No choice in the combo: 切换 changes nothing.
    view.chosen = 0;
    app->switchFormulaPeriods();
    EXPECT_EQ(app->state().formulaPeriods, 3);
}

TEST_F(StartupFixture, unreadableSettingsStartWithTheDefaultAndAFailedSaveIsReported)
{
    fs::create_directory(dir / fs::u8path("配置.ini"));
    ASSERT_TRUE(app->start());
    EXPECT_EQ(app->state().formulaPeriods, 3);
    view.chosen = 1;
    app->switchFormulaPeriods();
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].rfind("公式期数设置保存失败", 0), 0u) << view.messages[0];
    EXPECT_EQ(app->state().formulaPeriods, 1); // the plan switched all the same
    EXPECT_EQ(app->engine().entries().front().periodCount, 1);
}

TEST_F(StartupFixture, formulaSwitchWritesAndRebuildsOnlyOnAChange)
{
    ASSERT_TRUE(app->start());
    const std::string before = box.text;
    view.chosen = 3;
    app->switchFormulaPeriods();
    EXPECT_FALSE(fs::exists(app->settings().path()));
    EXPECT_EQ(box.text, before);

    view.chosen = 1;
    app->switchFormulaPeriods();
    EXPECT_EQ(app->state().formulaPeriods, 1);
    EXPECT_EQ(AppSettings(dir).readFormulaPeriods(), 1);
    EXPECT_NE(box.text, before);
    const ForecastItem& first = app->engine().entries().front().items.front();
    EXPECT_EQ(first.startPeriod, first.endPeriod);
    EXPECT_EQ(box.text.rfind(first.startPeriod + "期 冠军5胆1期 ", 0), 0u);

    app->clearAndRefetch();
    EXPECT_EQ(view.messages.back(), "清理成功！计划已经重新获取。");
}

TEST_F(StartupFixture, threeFailedChecksInARowSayTheServiceIsNotAnswering)
{
    ASSERT_TRUE(app->start());
    clock.now = *parseServiceDateTime("2026-12-13 12:05:00");
    const auto check = [&] {
        clock.now += DrawWatch::kCheckGap;
        for (int t = 0; t < 3; ++t)
            app->onTimerTick();
    };
    // A late draw: the service answers with the period held, nothing to say.
    for (int i = 0; i < 4; ++i)
        check();
    EXPECT_EQ(view.status, ServiceStatus::Answering);
    EXPECT_EQ(view.countdown, "正在开奖……");

    const std::string period = service.period;
    service.period.clear(); // no answer at all
    service.drawOk = false;
    check();
    check();
    EXPECT_EQ(view.status, ServiceStatus::Answering);
    check();
    EXPECT_EQ(view.status, ServiceStatus::NotAnswering);
    EXPECT_EQ(app->watch().serviceStatus(), ServiceStatus::NotAnswering);
    EXPECT_EQ(view.countdown, "正在开奖……");

    // The period answers but the draw does not: still failing.
    service.period = "20261213051";
    service.drawOk = false;
    check();
    EXPECT_EQ(view.status, ServiceStatus::NotAnswering);

    // One check that gets its answers ends it, and the count starts again.
    service.period = period;
    service.drawOk = true;
    check();
    EXPECT_EQ(view.status, ServiceStatus::Answering);
    service.period.clear();
    service.drawOk = false;
    check();
    check();
    EXPECT_EQ(view.status, ServiceStatus::Answering);

    // The service answers, but its draw cannot be used (garbage data, the
    // wrong number of pieces): that is what the line says.
    service.period = "20261213052";
    service.answered = true;
    check();
    EXPECT_EQ(view.status, ServiceStatus::DataUnusable);
    service.drawOk = true;
    service.pieces = {"1", "20261213052", "2026-12-13 12:10:00"};
    check();
    check();
    check();
    EXPECT_EQ(view.status, ServiceStatus::DataUnusable);
    service.answered = false;
    service.drawOk = false;
    for (int i = 0; i < 3; ++i)
        check();
    EXPECT_EQ(view.status, ServiceStatus::NotAnswering);
}

TEST(AppSettings, aSwitchRewritesOnlyItsOwnLine)
{
    const std::string section = "[" + utf8ToGbk(kSoftwareName) + "]";
    const std::string key = utf8ToGbk("公式期数");
    struct Case {
        const char* name;
        std::string before;
        std::string after;
    } cases[] = {
        {"value replaced, CR LF, other lines and duplicates kept",
         "; note\r\n[other]\r\n" + key + "=3\r\n" + section + "\r\nk=v\r\nno equals sign\r\n" + key
             + " = 3 \r\nk=v\r\n" + key + "=2\r\n",
         "; note\r\n[other]\r\n" + key + "=3\r\n" + section + "\r\nk=v\r\nno equals sign\r\n" + key
             + " = 1 \r\nk=v\r\n" + key + "=2\r\n"},
        {"key added after the section's last entry",
         section + "\r\nk=v\r\n\r\n[later]\r\nx=y", section + "\r\nk=v\r\n" + key + "=1\r\n\r\n[later]\r\nx=y"},
        {"LF file, section added at the end of a last line without its end",
         "[other]\nk = v", "[other]\nk = v\n" + section + "\n" + key + "=1\n"},
        {"section name in another case of ASCII letters is the same section",
         "[A]\r\n", "[A]\r\n" + section + "\r\n" + key + "=1\r\n"},
        {"no file", "", section + "\r\n" + key + "=1\r\n"},
    };
    const fs::path dir = scratchDirectory("settings-bytes");
    AppSettings settings(dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(settings.path());
        if (!c.before.empty())
            std::ofstream(settings.path(), std::ios::binary) << c.before;
        ASSERT_TRUE(settings.writeFormulaPeriods(1));
        EXPECT_EQ(readFile(settings.path()), c.after);
        EXPECT_EQ(settings.readFormulaPeriods(), 1);
    }
    // Reads as a private-profile read does: the first line of the key.
    EXPECT_EQ(iniValue("[s]\r\nKey=2\r\nkey=3\r\n[S]\r\nkey=1", "S", "KEY"), "2");
    EXPECT_EQ(iniValue("[s]\r\n;key=2\r\n", "s", "key"), std::nullopt);
    fs::remove_all(dir);
}

TEST(Terminal, aWindowNeedsADisplayOrAChosenQtPlatform)
{
    struct Case {
        const char* display;
        const char* wayland;
        const char* platform;
        bool available;
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, false},
        {"", "", "", false},
        {":0", nullptr, nullptr, true},
        {nullptr, "wayland-0", nullptr, true},
        {nullptr, nullptr, "offscreen", true},
    };
    for (const Case& c : cases) {
#if defined(_WIN32) || defined(__APPLE__)
        EXPECT_TRUE(graphicalSessionAvailable(c.display, c.wayland, c.platform));
#else
        EXPECT_EQ(graphicalSessionAvailable(c.display, c.wayland, c.platform), c.available)
            << (c.display ? c.display : "-") << " " << (c.wayland ? c.wayland : "-") << " "
            << (c.platform ? c.platform : "-");
#endif
    }
}

TEST(Console, textFromTheServiceCannotDriveTheTerminal)
{
    // Escape sequences (clear screen, set the title, CSI as a C1 byte), a bell,
    // a backspace and a lone carriage return, inside Chinese text.
    const std::string hostile = "版本\x1b[2J\x1b]0;owned\x07\x08\r 1.99\xC2\x9B" "31m完";
    std::ostringstream out;
    std::ostringstream err;
    ConsoleView view(out, err, false);
    ConsoleSplash splash(err, false);
    ConsoleUpdatePrompt prompt(std::cin, err, false, true);
    view.setCaption(hostile);
    view.showCurrentDraw("当前期号：" + hostile, hostile);
    view.showNotice(hostile);
    view.showMessage(hostile);
    splash.show(hostile);
    splash.setMessage(hostile);
    prompt.ask(hostile + "\r\n点击确定立即更新");
    for (const std::string& text : {out.str(), err.str()}) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            EXPECT_TRUE(c >= 0x20 || c == '\n') << "byte " << int(c) << " at " << i;
            EXPECT_FALSE(c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x9B);
        }
        EXPECT_NE(text.find("版本[2J]0;owned 1.9931m完"), std::string::npos) << text;
    }
}

TEST(Console, eachLineOfTheSplashOnceAndTheCountdownOnlyOnATerminal)
{
    std::ostringstream err;
    ConsoleSplash splash(err, false);
    splash.show("正在连接服务器……");
    splash.setMessage(connectingMessage(false, 1));
    splash.setMessage(connectingMessage(false, 2));
    splash.setMessage(connectingMessage(true, 1));
    splash.setMessage(kLoadingDrawsMessage);
    EXPECT_EQ(err.str(), "正在连接服务器……\n第 1 次尝试\n第 2 次尝试\n正在连接备用服务器……\n第 1 次尝试\n"
                         "正在获取开奖数据……\n");

    for (const bool terminal : {true, false}) {
        std::ostringstream out;
        std::ostringstream errors;
        ConsoleView view(out, errors, false);
        view.setCountdownShown(terminal);
        view.setCountdownText("04：37");
        view.setCountdownText("04：36");
        view.showCurrentDraw("当前期号：20261213051", "01,02,03,04,05,06,07,08,09,10");
        const std::string draw = "当前期号：20261213051  开奖号码：01,02,03,04,05,06,07,08,09,10\n";
        EXPECT_EQ(out.str(), terminal ? "\r开奖剩余时间：04：37      \r开奖剩余时间：04：36      \n" + draw : draw);
    }
}

TEST(Console, exitStatusIsZeroOnlyForTheUsersCancelOrTheUpdatersStart)
{
    const std::pair<UpdateOutcome, int> cases[] = {{UpdateOutcome::None, 1},     {UpdateOutcome::Skipped, 1},
                                                   {UpdateOutcome::Declined, 0}, {UpdateOutcome::Started, 0},
                                                   {UpdateOutcome::Failed, 1}};
    for (const auto& [outcome, status] : cases)
        EXPECT_EQ(exitStatusAfterStartup(outcome), status) << static_cast<int>(outcome);
}

TEST(ConsoleCalls, ctrlCCancelsTheCallInFlightAndEveryLaterOne)
{
    std::atomic<bool> interrupted{false};
    ConsoleCallWaiter waiter(interrupted);
    BlockingService inner;
    inner.onEntered = [&interrupted] { interrupted = true; };
    WorkerDrawService service(inner, waiter, [&inner] { inner.abort(); });
    std::vector<std::string> pieces;
    EXPECT_FALSE(service.newestDraw(pieces));
    EXPECT_TRUE(pieces.empty() || pieces.front() == "from a cancelled call"); // written, but not claimed
    EXPECT_TRUE(inner.aborted());
    EXPECT_TRUE(service.cancelled());
    EXPECT_FALSE(service.newestDraw(pieces));
    EXPECT_EQ(inner.calls, 1);
}

// Setting the attempt observer leaves the caller free at once: it is set on
// the worker before the init queued after it, and only the init is waited
// for (the wait in which a window paints its splash).
TEST(WorkerCalls, settingTheAttemptObserverDoesNotWaitForTheWorker)
{
    std::atomic<bool> interrupted{false};
    ConsoleCallWaiter waiter(interrupted);
    GatedService inner(GatedService::Gated::Observer);
    WorkerDrawService service(inner, waiter, {});
    std::vector<int> attempts;
    service.setInitAttemptObserver([&attempts](int attempt) { attempts.push_back(attempt); });
    inner.open(); // the observer's setting on the worker still waits for this
    EXPECT_TRUE(service.init("http://primary/appinit.php", kAppId));
    EXPECT_TRUE(inner.openedInTime());
    EXPECT_EQ(attempts, std::vector<int>{1});
    service.setInitAttemptObserver({});
    EXPECT_TRUE(service.init("http://primary/appinit.php", kAppId));
    EXPECT_EQ(attempts, std::vector<int>{1});
}

TEST(Endpoints, buildTheStartupAddressFromTheHostAndRefuseAnythingElse)
{
    struct Case {
        const char* host;
        const char* initUrl; // nullptr: refused
    } cases[] = {
        {"127.0.0.1", "http://127.0.0.1:19300/appinit.php"},
        {"data.example", "http://data.example:19300/appinit.php"},
        {"127.0.0.1:19461", "http://127.0.0.1:19461/appinit.php"},
        {"data.example:80", "http://data.example:80/appinit.php"},
        {"[::1]:19461", "http://[::1]:19461/appinit.php"},
        {"[fe80::1:2]", "http://[fe80::1:2]:19300/appinit.php"},
        {"::1", nullptr},
        {"127.0.0.1:", nullptr},
        {"127.0.0.1:0", nullptr},
        {"127.0.0.1:65536", nullptr},
        {"127.0.0.1:19x", nullptr},
        {"a:1:2", nullptr},
        {"[::1]19461", nullptr},
        {"[::1", nullptr},
        {"[host]:80", nullptr},
        {"", nullptr},
        {":80", nullptr},
        {"http://data.example", nullptr},
        {"data example", nullptr},
        {"data.example/path", nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<Endpoints> endpoints = Endpoints::forHost(c.host);
        if (!c.initUrl) {
            EXPECT_FALSE(endpoints) << c.host;
            continue;
        }
        ASSERT_TRUE(endpoints) << c.host;
        EXPECT_EQ(endpoints->initUrl, c.initUrl);
        EXPECT_EQ(endpoints->fallbackUrl, "http://127.0.0.1:19200/");
    }
}

} // namespace
} // namespace lanxing
