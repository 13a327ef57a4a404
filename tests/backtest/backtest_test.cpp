// SPDX-License-Identifier: MIT
#include "backtest/backtest.h"
#include "common/split.h"
#include "engine/plan_record.h"
#include "plans/plan_prototypes.h"

#include "tests/support/draw_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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
        // The folder name joins the run's random seed and the test's name, so each test gets its
        // own folder and one test's files never meet another's.
        m_dir = fs::temp_directory_path() / ("lanxing-backtest-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_dir);
    }
    // Removes the folder and every file a test wrote, whether the test passed or not.
    void TearDown() override { fs::remove_all(m_dir); }

    // Writes `content` under `name` in the test's folder, replacing any earlier file of that name,
    // and returns the full path as the command line would take it.
    std::string write(const std::string& name, const std::string& content)
    {
        const fs::path path = m_dir / name;
        // Binary mode writes "\r\n" and "\n" byte for byte; text mode on Windows would turn each
        // "\n" into "\r\n" and spoil the line-end tests.
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }

    // Builds a history file from `count` fixture draws, one per line, as five fields joined by
    // "|+|": tag, period, draw time, numbers, seed.
    std::string writeHistory(std::size_t count, const char* lineEnd = "\n")
    {
        std::string content;
        // About 80 bytes per line is a size guess that saves repeated growth; the result does not
        // depend on it.
        content.reserve(count * 80);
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
    // A fixed --tick makes the run reproducible, so the second run below must give the same bytes.
    const Result first = run({path, "--tick", "12345", "--periods", "1"});
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.err, "");
    // 49 replayed draws and the live newest one close 50 items; one stays open.
    EXPECT_NE(first.out.find("当前计划统计：总计51期，"), std::string::npos);
    // The plan text begins with the oldest replayed draw, not the newest.
    EXPECT_EQ(first.out.rfind("20261213001期 冠军5胆1期 ", 0), 0u); // the oldest replayed draw
    // The output ends in CR LF whatever line ends the history file used.
    const std::string ending = "\r\n彩票有风险，投注需谨慎！\r\n";
    EXPECT_EQ(first.out.substr(first.out.size() - ending.size()), ending);
    EXPECT_EQ(run({path, "--tick", "12345", "--periods", "1"}).out, first.out);

    // Files with CR LF line ends read the same.
    const std::string crlf = writeHistory(120, "\r\n");
    EXPECT_EQ(run({crlf, "--tick", "12345", "--periods", "1"}).out, first.out);

    // With --records 100 the count becomes 101: 100 replayed items plus the one left open, one
    // more than the number asked for.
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
    // One line per bad file: four fields instead of five, a seed that is not a number, and a file
    // with only empty lines.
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
        {good, "--records", "-1"},
        {good, "--csv"},                           // CSV is a form of --all-plans
        {good, "--all-plans", "--plan", "冠军单双"}, // --all-plans reports every plan
        {good, "--all-plans", "--report"},
        {good, "--tick", "abc"},
        {},
    };
    // One line; a command line that cannot be read also gets the usage line.
    const auto oneLineAndMaybeUsage = [](const std::string& err) {
        // Valid only if the first newline is the last character, or if everything after it is
        // exactly the usage line.
        const std::size_t end = err.find('\n');
        return end != std::string::npos
            && (end == err.size() - 1 || err.compare(end + 1, std::string::npos, "Usage: lanxing-backtest [OPTIONS] history\n") == 0);
    };
    for (const auto& args : cases) {
        const Result r = run(args);
        // The last argument names the case when an expectation fails; an empty command line has no
        // last argument.
        SCOPED_TRACE(args.empty() ? "(no arguments)" : args.back());
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(oneLineAndMaybeUsage(r.err)) << r.err;
    }
    // An unknown option, an extra history argument and an empty command line are all command-line
    // errors, so each must print the usage line.
    for (const std::vector<std::string>& args : {std::vector<std::string>{good, "--bogus"}, {good, "stray"}, {}}) {
        const Result r = run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("\nUsage: lanxing-backtest [OPTIONS] history\n"), std::string::npos) << r.err;
    }
    // File errors name the line they were found on.
    EXPECT_NE(run({fourFields}).err.find("line 1"), std::string::npos);

    // Draws that are not draws, each on the second line after a good one.
    const std::string first = "1|+|20261208002|+|t|+|01,02,03,04,05,06,07,08,09,10|+|5\n";
    for (const char* second : {
             "1|+|2026120800x|+|t|+|01,02,03,04,05,06,07,08,09,10|+|5",  // period not a number
             "1|+|020261208001|+|t|+|01,02,03,04,05,06,07,08,09,10|+|5", // zero-padded period
             "1|+|20261208002|+|t|+|01,02,03,04,05,06,07,08,09,10|+|5",  // the same period again
             "1|+|20261208003|+|t|+|01,02,03,04,05,06,07,08,09,10|+|5",  // newer than the line before
             "1|+|20261208001|+|t|+|01,02,03,04,05,06,07,08,09,11|+|5",  // a number 11
             "1|+|20261208001|+|t|+|01,02,03|+|5",                       // three numbers
             "1|+|20261208001|+|t|+|01,01,03,04,05,06,07,08,09,10|+|5",  // a number twice
         }) {
        SCOPED_TRACE(second);
        const Result r = run({write("draws.txt", first + second + "\n")});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(": line 2: "), std::string::npos) << r.err;
        // The error is exactly one line, with no usage line after it.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    }
}

// The number written after `label` in `text` ("总计" in "…总计51期…").
std::int64_t numberAfter(const std::string& text, const std::string& label)
{
    const std::size_t at = text.find(label);
    // std::stoll reads the digits after the label and ignores the rest of the text; a missing
    // label gives -1, so the equality checks fail instead of throwing.
    return at == std::string::npos ? -1 : std::stoll(text.substr(at + label.size()));
}

TEST_F(BacktestTool, reportGivesTheRecordOfTheSameReplay)
{
    const std::string path = writeHistory(120);
    // --records 0 must replay the whole 120-line file, so its text equals the --records 120 run
    // below: 120 closed items plus the open one give 121.
    const Result plan = run({path, "--tick", "7", "--records", "0", "-f", "1"});
    const Result report = run({path, "--tick", "7", "--records", "0", "-f", "1", "--report"});
    ASSERT_EQ(report.status, 0) << report.err;
    // splitText drops the empty piece after the final newline, so a report ending in one newline
    // counts as one line.
    ASSERT_EQ(splitText(report.out, "\n").size(), 1u);
    EXPECT_EQ(report.out.rfind("冠军5胆1期 计划记录：总计", 0), 0u) << report.out;
    // --records 0 replays the whole file, and the record counts what the plan text counts.
    EXPECT_EQ(plan.out, run({path, "--tick", "7", "--records", "120", "-f", "1"}).out);
    EXPECT_EQ(numberAfter(plan.out, "当前计划统计：总计"), 121);
    EXPECT_EQ(numberAfter(report.out, "总计"), 121);
    // Hits and misses must match between the report and the plan text of the same replay.
    EXPECT_EQ(numberAfter(report.out, "期，中"), numberAfter(plan.out, "期，中"));
    EXPECT_EQ(numberAfter(report.out, "期，挂"), numberAfter(plan.out, "期，挂"));
    EXPECT_NE(report.out.find("σ），当前连"), std::string::npos) << report.out;
}

TEST_F(BacktestTool, allPlansAsTableAndCsvWithTheSameNumbers)
{
    const std::string path = writeHistory(300);
    const Result csv = run({path, "--all-plans", "--csv", "-n", "0", "-t", "9"});
    ASSERT_EQ(csv.status, 0) << csv.err;
    const std::vector<std::string> rows = splitText(csv.out, "\n");
    // One header row, then one row per entry of kPlanNameTable, in table order.
    ASSERT_EQ(rows.size(), 1 + kPlanNameTable.size());
    EXPECT_EQ(rows[0], "name,periods,hits,misses,rate,chance,sigma,longest_miss_run");
    for (std::size_t i = 0; i < kPlanNameTable.size(); ++i) {
        const std::vector<std::string> f = splitText(rows[i + 1], ",");
        ASSERT_EQ(f.size(), 8u) << rows[i + 1];
        EXPECT_EQ(f[0], kPlanNameTable[i]);
        const double hits = std::stod(f[2]);
        const double misses = std::stod(f[3]);
        // The rate column is a fraction, not a percentage; the tolerance allows for rounding.
        EXPECT_NEAR(std::stod(f[4]), hits / (hits + misses), 0.00005) << rows[i + 1]; // a fraction
        // Chance must lie strictly between 0 and 1.
        EXPECT_GT(std::stod(f[5]), 0.0);
        EXPECT_LT(std::stod(f[5]), 1.0);
    }
    // The default plan's row agrees with its own report.
    const Result report = run({path, "--report", "-n", "0", "-t", "9"});
    // rows[1] belongs to the first plan in the table, which is also the plan used when --plan is
    // not given (see the table check below).
    const std::vector<std::string> first = splitText(rows[1], ",");
    EXPECT_EQ(numberAfter(report.out, "总计"), std::stoll(first[1]));
    EXPECT_EQ(numberAfter(report.out, "期，中"), std::stoll(first[2]));
    EXPECT_EQ(numberAfter(report.out, "期，挂"), std::stoll(first[3]));
    // Column 7 is longest_miss_run and matches the report's 最长连挂 figure.
    EXPECT_EQ(numberAfter(report.out, "最长连挂"), std::stoll(first[7]));

    // The table: a header and a line per plan, every line as wide as the
    // header (Chinese characters count two columns).
    const Result table = run({path, "--all-plans", "-n", "0", "-t", "9"});
    ASSERT_EQ(table.status, 0) << table.err;
    const std::vector<std::string> lines = splitText(table.out, "\n");
    ASSERT_EQ(lines.size(), 1 + kPlanNameTable.size());
    // Display width of UTF-8 text: bytes 0xE0 and above start three- or four-byte characters and
    // count 2, continuation bytes (10xxxxxx) count 0, and every other byte counts 1.
    auto columns = [](const std::string& line) {
        std::size_t width = 0;
        for (std::size_t i = 0; i < line.size(); ++i) {
            const auto c = static_cast<unsigned char>(line[i]);
            width += c >= 0xE0 ? 2 : (c & 0xC0) == 0x80 ? 0 : 1;
        }
        return width;
    };
    EXPECT_EQ(lines[0].rfind("计划", 0), 0u);
    for (const std::string& line : lines)
        EXPECT_EQ(columns(line), columns(lines[0])) << line;
    EXPECT_EQ(lines[1].rfind("冠军5胆1期 ", 0), 0u);
    // The table shows the same rate as the CSV row, written through formatPercent.
    EXPECT_NE(lines[1].find(formatPercent(std::stod(first[4]))), std::string::npos) << lines[1];
}

// Every forecast of an honest replay is made before its draws are known, so
// over a long history each plan's hit rate lies near what pure chance gives
// the same forecasts. A replay that peeked at the next draw would be many
// spreads away.
TEST_F(BacktestTool, longHistoryStaysWithinFourSpreadsOfChance)
{
    // 100000 draws give each plan more than 30000 periods, so chance variation stays small next to
    // four spreads.
    const std::string path = writeHistory(100000);
    const Result csv = run({path, "--all-plans", "--csv", "--records", "0", "--tick", "1"});
    ASSERT_EQ(csv.status, 0) << csv.err;
    const std::vector<std::string> rows = splitText(csv.out, "\n");
    ASSERT_EQ(rows.size(), 1 + kPlanNameTable.size());
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const std::vector<std::string> f = splitText(rows[i], ",");
        ASSERT_EQ(f.size(), 8u);
        EXPECT_GT(std::stoll(f[1]), 30000) << rows[i];
        // Column 6 is sigma, the signed distance from chance in spreads; only its size is checked.
        EXPECT_LT(std::abs(std::stod(f[6])), 4.0) << rows[i];
    }
}

TEST_F(BacktestTool, helpExitsZero)
{
    // --help needs no history file; the help goes to standard output and names the --tick option.
    const Result r = run({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("--tick"), std::string::npos);
}

} // namespace
} // namespace lanxing
