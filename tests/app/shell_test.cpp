// SPDX-License-Identifier: MIT
#include "app/shell/app_constants.h"
#include "app/shell/application.h"
#include "common/local_time.h"
#include "common/text_encoding.h"
#include "tests/app/shell_fakes.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace lanxing {
namespace {

namespace fs = std::filesystem;
using namespace lanxing::testing;

fs::path scratchDirectory(const std::string& name)
{
    const fs::path dir = fs::temp_directory_path() / ("lanxing-shell-" + name + "-" + std::to_string(::getpid()));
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
    std::string timeText(std::int64_t epoch) { return formatTime(epoch); }
    static std::string formatTime(std::int64_t epoch)
    {
        const auto t = static_cast<std::time_t>(epoch);
        std::tm tm{};
        localtime_r(&t, &tm);
        char buffer[32];
        std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &tm);
        return buffer;
    }
};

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

TEST(AppSettings, readsAndWritesTheFormulaPeriodCount)
{
    const fs::path dir = scratchDirectory("settings");
    AppSettings settings(dir);
    EXPECT_EQ(settings.readFormulaPeriods(), 3); // no file
    EXPECT_FALSE(fs::exists(settings.path()));

    ASSERT_TRUE(settings.writeFormulaPeriods(2));
    EXPECT_EQ(settings.readFormulaPeriods(), 2);
    // GBK on disk: section and key as GBK bytes.
    std::ifstream in(settings.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(bytes.find("[\xC0\xBD\xD0\xC7"), std::string::npos) << bytes; // [澜星
    EXPECT_NE(bytes.find("\xB9\xAB\xCA\xBD\xC6\xDA\xCA\xFD"), std::string::npos); // 公式期数

    struct Case {
        const char* stored;
        std::int32_t read;
        std::int32_t effective;
    } cases[] = {{"2", 2, 2}, {"7", 7, 0}, {"abc", 0, 0}, {"1", 1, 1}};
    for (const Case& c : cases) {
        std::ofstream(settings.path(), std::ios::binary)
            << "[" << utf8ToGbk(kSoftwareName) << "]\r\n" << utf8ToGbk("公式期数") << "=" << c.stored << "\r\n";
        EXPECT_EQ(settings.readFormulaPeriods(), c.read) << c.stored;
        EXPECT_EQ(AppSettings::effectiveFormulaPeriods(settings.readFormulaPeriods()), c.effective);
    }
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

TEST_F(StartupFixture, startsAndShowsTheFirstPlan)
{
    ASSERT_TRUE(app->start());
    EXPECT_EQ(splash.shown, std::vector<std::string>{"正在连接服务器……"});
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
}

TEST_F(StartupFixture, connectFailureShowsOneMessageAfterTheSplashIsGone)
{
    service.acceptingUrl = "none";
    EXPECT_FALSE(app->start());
    EXPECT_FALSE(splash.open);
    EXPECT_EQ(view.messages, std::vector<std::string>{service.error});
    EXPECT_FALSE(view.timerRunning);
}

TEST_F(StartupFixture, drawLoadFailureAndShortHistories)
{
    service.selectOk = false;
    service.error = "获取最新开奖数据失败!服务暂停 错误代码：1007";
    EXPECT_FALSE(app->start());
    EXPECT_EQ(view.messages, (std::vector<std::string>{"查询最近开奖数据失败！获取最新开奖数据失败!服务暂停 错误代码：1007",
                                                       "获取网络开奖数据失败！"}));

    // Thirty rows: fifty records, the last twenty empty, shown as empty rows.
    RecordingView view2;
    RecordingSplash splash2;
    service.selectOk = true;
    service.setRows(30);
    Application second(view2, box, splash2, service, clock, ticks, AppSettings(dir),
                       Endpoints{"http://primary/appinit.php", "http://fallback/"});
    ASSERT_TRUE(second.start());
    EXPECT_EQ(second.state().history.size(), 50u);
    EXPECT_TRUE(second.state().history.back().period.empty());
    EXPECT_EQ(view2.rows.back(), " ");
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

TEST(LocalTime, readsTheServicesDateTimes)
{
    EXPECT_TRUE(parseLocalDateTime("2026-12-13 12:05:00"));
    EXPECT_EQ(*parseLocalDateTime("2026-12-13 12:05:01") - *parseLocalDateTime("2026-12-13 12:05:00"), 1);
    EXPECT_EQ(*parseLocalDateTime("2026/12/13 12:05"), *parseLocalDateTime("2026-12-13 12:05:00"));
    for (const char* bad : {"", "2026-12-13", "2026-13-01 00:00:00", "12:00", "2026-12-13 12:05:00x"})
        EXPECT_FALSE(parseLocalDateTime(bad)) << bad;
}

TEST(Endpoints, buildTheStartupAddressFromTheHost)
{
    EXPECT_EQ(Endpoints::forHost("127.0.0.1").initUrl, "http://127.0.0.1:19300/appinit.php");
    EXPECT_EQ(Endpoints::forHost("data.example").initUrl, "http://data.example:19300/appinit.php");
    EXPECT_EQ(Endpoints::forHost("::1").initUrl, "http://[::1]:19300/appinit.php");
    EXPECT_EQ(Endpoints::forHost("x").fallbackUrl, "http://127.0.0.1:19200/");
}

} // namespace
} // namespace lanxing
