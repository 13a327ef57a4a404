// SPDX-License-Identifier: MIT
// A drill: the console front end against a reference service that draws four
// times a second and is stopped and started again three times (the program
// checks at most every 200 ms, as it would every 6 s against a service that
// draws every few minutes). Every period the
// service drew must be shown exactly once, in order, and every judged line of
// the plan must be judged by a draw of its own periods.
#include "common/numbers.h"
#include "server/reference_service.h"
#include "tests/support/files.h"
#include "tests/support/program.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

namespace lanxing {
namespace {

namespace fs = std::filesystem;
using server::ReferenceService;
using testing::Program;

struct Drill : ::testing::Test {
    fs::path dir = lanxing::testing::scratchPath("lanxing-drill");
    ReferenceService::Options options;
    std::unique_ptr<ReferenceService> service;

    void SetUp() override
    {
        fs::remove_all(dir);
        fs::create_directories(dir);
        options.port = 0;
        options.database = (dir / "service.db").string();
        options.interval = std::chrono::milliseconds(250);
        options.history = 60;
    }
    void TearDown() override
    {
        service.reset();
        fs::remove_all(dir);
    }
    void startService()
    {
        service = std::make_unique<ReferenceService>(options);
        std::string error;
        ASSERT_TRUE(service->start(error)) << error;
        service->serveInBackground();
        options.port = service->port(); // the same address after every restart
    }
};

// (period, numbers) of every "当前期号：…  开奖号码：…" line, in order.
std::vector<std::pair<std::int64_t, std::string>> shownDraws(const std::string& out)
{
    static const std::regex line("当前期号：(\\d+)  开奖号码：([0-9,]+)");
    std::vector<std::pair<std::int64_t, std::string>> shown;
    for (std::sregex_iterator it(out.begin(), out.end(), line), end; it != end; ++it)
        shown.emplace_back(leadingInteger((*it)[1].str()), (*it)[2].str());
    return shown;
}

TEST_F(Drill, everyDrawShownOnceInOrderThroughThreeOutages)
{
    ASSERT_NO_FATAL_FAILURE(startService());
    const std::string url = service->baseUrl();
    Program program({"--console", "--init-url", url + "/appinit.php", "--fallback-url", url + "/"}, dir,
                    {{"LANXING_CHECK_GAP_MS", "200"}});
    ASSERT_TRUE(program.waitForOutput("当前计划统计：总计", std::chrono::seconds(30))) << program.stderrText;

    for (int outage = 0; outage < 3; ++outage) {
        program.waitUntil([] { return false; }, std::chrono::milliseconds(1750));
        service.reset(); // the service goes away for about eight draws
        program.waitUntil([] { return false; }, std::chrono::milliseconds(2000));
        ASSERT_NO_FATAL_FAILURE(startService()); // it draws what fell due while it was down
    }
    // No further draws: the service starts again with a long interval, and
    // the program must catch up to its newest draw.
    service.reset();
    options.interval = std::chrono::hours(1);
    ASSERT_NO_FATAL_FAILURE(startService());
    const std::int64_t newest = service->lottery().newest().period;
    EXPECT_TRUE(program.waitUntil(
        [&] {
            const auto shown = shownDraws(program.stdoutText);
            return !shown.empty() && shown.back().first == newest;
        },
        std::chrono::seconds(30)))
        << program.stdoutText;
    program.interrupt();
    EXPECT_EQ(program.wait(std::chrono::seconds(10)), 0);

    // Every period from the first shown to the newest, once, in order, with the service's numbers.
    const auto shown = shownDraws(program.stdoutText);
    ASSERT_FALSE(shown.empty());
    std::map<std::int64_t, std::string> drawn;
    for (const auto& draw : service->lottery().newestDraws(1000))
        drawn[draw.period] = draw.numbers;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i].first, shown.front().first + static_cast<std::int64_t>(i)) << "line " << i;
        EXPECT_EQ(shown[i].second, drawn[shown[i].first]) << shown[i].first;
    }
    EXPECT_GT(shown.size(), 30u); // three outages of about eight draws each were caught up

    // The last plan printed: every judged line inside its own periods.
    const std::string& out = program.stdoutText;
    const std::size_t planEnd = out.rfind("当前计划统计：");
    ASSERT_NE(planEnd, std::string::npos);
    const std::size_t previousEnd = out.rfind("彩票有风险，投注需谨慎！", planEnd);
    const std::size_t planStart = previousEnd == std::string::npos ? 0 : previousEnd;
    std::istringstream plan(out.substr(planStart, planEnd - planStart));
    static const std::regex judged("(\\d+)→(\\d+)期 冠军5胆1期 (\\d+)期→(中|无)");
    int lines = 0;
    for (std::string text; std::getline(plan, text);) {
        std::smatch m;
        if (!std::regex_search(text, m, judged))
            continue;
        ++lines;
        const std::int64_t judgedAt = leadingInteger(m[3].str());
        EXPECT_GE(judgedAt, leadingInteger(m[1].str())) << text;
        EXPECT_LE(judgedAt, leadingInteger(m[2].str())) << text;
    }
    EXPECT_GT(lines, 20);
}

} // namespace
} // namespace lanxing
