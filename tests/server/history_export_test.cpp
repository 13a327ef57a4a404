// SPDX-License-Identifier: MIT
// The reference service's history export, read by the backtest as it is.
#include "backtest/backtest.h"
#include "common/split.h"
#include "plans/plan_prototypes.h"
#include "server/history_export.h"
#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace lanxing::server {
namespace {

namespace fs = std::filesystem;

TEST(HistoryExport, isAHistoryTheBacktestReads)
{
    const std::int64_t now = 1765600123; // 2025-12-13 12:28:43 Beijing time
    std::ostringstream exported;
    ASSERT_TRUE(writeSimulatedHistory(exported, 400, now, 300, 8 * 3600));
    const std::vector<std::string> lines = splitText(exported.str(), "\n");
    ASSERT_EQ(lines.size(), 400u);
    std::int64_t previous = 0;
    for (const std::string& line : lines) {
        const std::size_t numbersAt = line.find("|+|", line.find("|+|", line.find("|+|") + 3) + 3) + 3;
        const std::string numbers = line.substr(numbersAt, 29);
        std::vector<std::string> parts;
        std::istringstream in(numbers);
        for (std::string part; std::getline(in, part, ',');)
            parts.push_back(part);
        std::sort(parts.begin(), parts.end());
        EXPECT_EQ(parts, (std::vector<std::string>{"01", "02", "03", "04", "05", "06", "07", "08", "09", "10"})) << line;
        const std::int64_t period = std::stoll(line.substr(4));
        if (previous != 0) {
            EXPECT_EQ(period, previous - 1) << line; // newest first, one period apart
        }
        previous = period;
        EXPECT_NE(line.substr(line.rfind("|+|") + 3), "0");
    }
    // The newest is the last interval boundary before now, in Beijing time;
    // the periods count on from 001 on the day of the oldest (399 × 5 minutes earlier).
    EXPECT_EQ(lines.front().substr(0, 40), "1|+|20251212400|+|2025-12-13 12:25:00|+|");

    const fs::path path = testing::scratchPath("lanxing-export", ".txt");
    testing::writeFile(path, exported.str());
    const std::string pathText = path.u8string();
    const char* argv[] = {"lanxing-backtest", pathText.c_str(), "--all-plans", "--csv", "-n", "0"};
    std::ostringstream out, err;
    const int status = runBacktest(6, argv, out, err);
    fs::remove(path);
    ASSERT_EQ(status, 0) << err.str();
    EXPECT_EQ(splitText(out.str(), "\n").size(), 1 + kPlanNameTable.size());
}

} // namespace
} // namespace lanxing::server
