// SPDX-License-Identifier: MIT
#include "backtest/backtest.h"

#include "tests/support/draw_fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace lanxing {
namespace {

namespace fs = std::filesystem;

struct Result {
    int status;
    std::string out;
    std::string err;
};

Result run(std::vector<std::string> args)
{
    args.insert(args.begin(), "lanxing-backtest");
    std::vector<const char*> argv;
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    std::ostringstream out, err;
    const int status = runBacktest(static_cast<int>(argv.size()), argv.data(), out, err);
    return {status, out.str(), err.str()};
}

class BacktestTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() / ("lanxing-backtest-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string write(const std::string& name, const std::string& content)
    {
        const fs::path path = m_dir / name;
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }

    std::string writeHistory(std::size_t count, const char* lineEnd = "\n")
    {
        std::string content;
        for (const DrawRecord& r : testing::makeHistory(count))
            content += r.tag + "|+|" + r.period + "|+|" + r.drawTime + "|+|" + r.numbers + "|+|"
                + std::to_string(r.seed) + lineEnd;
        return write("history.txt", content);
    }

    fs::path m_dir;
};

TEST_F(BacktestTool, printsThePlanTextReproducibly)
{
    const std::string path = writeHistory(120);
    const Result first = run({path, "--tick", "12345", "--periods", "1"});
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.err, "");
    // 49 replayed draws and the live newest one close 50 items; one stays open.
    EXPECT_NE(first.out.find("当前计划统计：总计51期，"), std::string::npos);
    EXPECT_EQ(first.out.rfind("20261213001期 冠军5胆1期 ", 0), 0u); // the oldest replayed draw
    const std::string ending = "\r\n彩票有风险，投注需谨慎！\r\n";
    EXPECT_EQ(first.out.substr(first.out.size() - ending.size()), ending);
    EXPECT_EQ(run({path, "--tick", "12345", "--periods", "1"}).out, first.out);

    // Files with CR LF line ends read the same.
    const std::string crlf = writeHistory(120, "\r\n");
    EXPECT_EQ(run({crlf, "--tick", "12345", "--periods", "1"}).out, first.out);

    const Result longer = run({path, "-t", "12345", "-f", "1", "--records", "100"});
    ASSERT_EQ(longer.status, 0);
    EXPECT_NE(longer.out.find("当前计划统计：总计101期，"), std::string::npos);
}

TEST_F(BacktestTool, adoptsOtherPlansByName)
{
    const std::string path = writeHistory(50);
    const Result parity = run({path, "--plan", "冠军单双", "--tick", "1"});
    ASSERT_EQ(parity.status, 0) << parity.err;
    EXPECT_NE(parity.out.find("冠军单双【"), std::string::npos); // forecasts on every line
    const Result single = run({path, "--plan", "前5独胆", "--tick", "1"});
    ASSERT_EQ(single.status, 0) << single.err;
    EXPECT_NE(single.out.find("前5独胆【"), std::string::npos);
}

TEST_F(BacktestTool, badInputGivesOneLineAndStatusTwo)
{
    const std::string good = writeHistory(5);
    const std::string fourFields = write("four.txt", "1|+|1000|+|2026-12-13 12:00:00|+|01,02,03,04,05,06,07,08,09,10\n");
    const std::string badSeed = write("seed.txt", "1|+|1000|+|t|+|01,02,03,04,05,06,07,08,09,10|+|x1\n");
    const std::string empty = write("empty.txt", "\n\n");
    const std::vector<std::vector<std::string>> cases = {
        {(m_dir / "missing.txt").string()},
        {fourFields},
        {badSeed},
        {empty},
        {good, "--plan", "不存在的计划"},
        {good, "--plan", "冠军11胆"},
        {good, "--plan", "冠军5胆" + std::string(30000, '9') + "期"},
        {good, "--records", "0"},
        {good, "--tick", "abc"},
        {},
    };
    for (const auto& args : cases) {
        const Result r = run(args);
        SCOPED_TRACE(args.empty() ? "(no arguments)" : args.back());
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        ASSERT_FALSE(r.err.empty());
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    }
    EXPECT_NE(run({fourFields}).err.find("line 1"), std::string::npos);
}

TEST_F(BacktestTool, helpExitsZero)
{
    const Result r = run({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("--tick"), std::string::npos);
}

} // namespace
} // namespace lanxing
