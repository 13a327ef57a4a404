// SPDX-License-Identifier: MIT
// The program itself against the reference service on loopback.
#include "common/numbers.h"
#include "common/program_facts.h"
#include "server/reference_service.h"
#include "tests/support/files.h"
#include "tests/support/program.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

namespace lanxing {
namespace {

namespace fs = std::filesystem;
using server::ReferenceService;
using testing::Program;

// Each test gets its own reference service on loopback with its own database in a scratch
// directory. The program under test runs in that same directory.
struct EndToEnd : ::testing::Test {
    fs::path dir = lanxing::testing::scratchPath("lanxing-e2e");
    std::unique_ptr<ReferenceService> service;

    // The argument is the draw interval in seconds. Port 0 lets the system choose a free port,
    // which baseUrl() then reports.
    void startService(std::int64_t interval)
    {
        // Wiping the directory first means no database or settings left by an earlier run can
        // change what the service stores or what the program reads.
        fs::remove_all(dir);
        fs::create_directories(dir);
        ReferenceService::Options options;
        options.port = 0;
        options.database = (dir / "service.db").string();
        options.interval = std::chrono::seconds(interval);
        service = std::make_unique<ReferenceService>(options);
        std::string error;
        ASSERT_TRUE(service->start(error)) << error;
        service->serveInBackground();
    }
    // The service is stopped before its directory is removed, because its database file lives
    // there.
    void TearDown() override
    {
        service.reset();
        fs::remove_all(dir);
    }
    // The init address and the fallback address both point at the one service, so either path of
    // start-up reaches it.
    std::vector<std::string> endpoints() const
    {
        return {"--init-url", service->baseUrl() + "/appinit.php", "--fallback-url", service->baseUrl() + "/"};
    }
};

// With --print-plan the program prints the plan once and exits with status 0. The plan covers the
// 50 draws the service starts with.
TEST_F(EndToEnd, printPlanPrintsThePlanOfTheStoredDraws)
{
    startService(300);
    std::vector<std::string> args = endpoints();
    args.insert(args.begin(), "--print-plan");
    Program program(args, dir);
    ASSERT_EQ(program.wait(std::chrono::seconds(30)), 0) << program.stderrText;
    const std::string& out = program.stdoutText;
    // The oldest of the 50 stored draws opens the plan; the statistics close it.
    const std::int64_t newest = service->lottery().newest().period;
    // rfind with position 0 can only match at offset 0, so this is a starts-with check. If the
    // newest period is 20261213050, the output must begin with "20261213001→".
    EXPECT_EQ(out.rfind(std::to_string(newest - 49) + "→", 0), 0u) << out;
    EXPECT_NE(out.find("当前计划统计：总计"), std::string::npos);
    EXPECT_NE(out.find("彩票有风险，投注需谨慎！"), std::string::npos);
    // Printed lines end in a bare newline, with no carriage return anywhere.
    EXPECT_EQ(out.find('\r'), std::string::npos);
    EXPECT_EQ(out.find("计划记录"), std::string::npos); // only with --record
}

// The record line must sit directly below the risk notice, with nothing between them.
TEST_F(EndToEnd, printPlanWithRecordAddsTheRecordLineUnderThePlan)
{
    startService(300);
    std::vector<std::string> args = endpoints();
    args.insert(args.begin(), {"--print-plan", "--record"});
    Program program(args, dir);
    ASSERT_EQ(program.wait(std::chrono::seconds(30)), 0) << program.stderrText;
    const std::string& out = program.stdoutText;
    const std::size_t notice = out.find("彩票有风险，投注需谨慎！\n计划记录：总计");
    ASSERT_NE(notice, std::string::npos) << out;
    // The record counts what the statistics count.
    const auto numberAfter = [&](const std::string& marker) {
        const std::size_t at = out.find(marker);
        // leadingInteger reads the digits right after the marker. A marker that is not present
        // gives -1.
        return at == std::string::npos ? std::int64_t{-1} : leadingInteger(out.substr(at + marker.size()));
    };
    EXPECT_EQ(numberAfter("计划记录：总计"), numberAfter("当前计划统计：总计"));
    // "期" is three bytes in UTF-8, so the last four bytes are that character and the final
    // newline.
    EXPECT_EQ(out.substr(out.size() - 4), "期\n"); // the record line ends the output
    // The first and last occurrence of σ are the same place, so the symbol is not printed a second
    // time.
    EXPECT_EQ(out.find("σ"), out.rfind("σ"));
}

TEST_F(EndToEnd, readsTheSettingsOfItsWorkingDirectory)
{
    startService(300);
    // 公式期数=1 in GBK, in the directory the program starts in.
    std::ofstream(dir / std::filesystem::u8path("配置.ini"), std::ios::binary)
        << "[\xC0\xBD\xD0\xC7\xD0\xD2\xD4\xCB\xB7\xC9\xCD\xA7\xB9\xDA\xBE\xFC\xC6\xBD\xCB\xA2\xCE\xE5\xC2\xEB]\r\n"
        << "\xB9\xAB\xCA\xBD\xC6\xDA\xCA\xFD=1\r\n";
    // The settings file is written before the program starts, so it is read at start-up from the
    // working directory.
    std::vector<std::string> args = endpoints();
    args.insert(args.begin(), "--print-plan");
    Program program(args, dir);
    ASSERT_EQ(program.wait(std::chrono::seconds(30)), 0) << program.stderrText;
    // One period per forecast: lines start "<period>期 冠军5胆1期".
    const std::int64_t newest = service->lottery().newest().period;
    EXPECT_EQ(program.stdoutText.rfind(std::to_string(newest - 49) + "期 冠军5胆1期 ", 0), 0u) << program.stdoutText;
}

// Nothing listens on port 1 of loopback, so both addresses fail. The program must exit with status
// 1, print exactly this message with both tried addresses, and write nothing to standard output.
TEST_F(EndToEnd, printPlanReportsAStartupFailure)
{
    startService(300);
    Program program({"--print-plan", "--init-url", "http://127.0.0.1:1/", "--fallback-url", "http://127.0.0.1:1/"},
                    dir);
    EXPECT_EQ(program.wait(std::chrono::seconds(30)), 1);
    EXPECT_EQ(program.stderrText, "初始化连接服务器失败！：服务器访问失败! 错误代码：9999\n"
                                  "已尝试：http://127.0.0.1:1/、http://127.0.0.1:1/。"
                                  "请确认数据服务正在运行；随程序附带的参考数据服务用 lanxing-service 启动。\n");
    EXPECT_EQ(program.stdoutText, "");
}

// The listening socket is never accepted from. The kernel still completes connections into its
// backlog of 8, so the program connects and then waits for an answer that never comes.
TEST_F(EndToEnd, ctrlCDuringStartUpEndsCleanlyWithStatus130)
{
    // A service that takes the connection (the backlog does) and never
    // answers: start-up waits.
    const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(silent, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // getsockname needs the buffer's size on entry. On return, address holds the port the system
    // chose for the bind to port 0.
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(silent, 8), 0);
    ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
    fs::create_directories(dir);
    Program program({"--console", "--init-url", url + "appinit.php", "--fallback-url", url}, dir);
    // Interrupting only after the first attempt is reported makes the Ctrl-C land inside start-up.
    // Status 130 is what start-up must return when interrupted.
    ASSERT_TRUE(program.waitUntil([&] { return program.stderrText.find("第 1 次尝试") != std::string::npos; },
                                  std::chrono::seconds(30)))
        << program.stderrText;
    program.interrupt();
    EXPECT_EQ(program.wait(std::chrono::seconds(10)), 130);
    // Standard error holds exactly the connecting line, the attempt line and the interruption
    // note. Standard output holds only the title line.
    EXPECT_EQ(program.stderrText, "正在连接服务器……\n第 1 次尝试\n已中断\n");
    EXPECT_EQ(program.stdoutText, "澜星幸运飞艇冠军平刷五码\n");
    ::close(silent);
}

// Each bad command line must exit with status 2 and print nothing on standard output.
TEST_F(EndToEnd, theCommandLineIsCheckedBeforeAnythingElse)
{
    fs::create_directories(dir);
    const std::vector<std::vector<std::string>> wrong = {
        {"--bogus"},
        {"--print-plan", "stray"},
        {"--console", "--bogus"},
        {"--print-plan", "--init-url"},
        {"--service-host", "a:b:c"},
        {"--print-plan", "--service-utc-offset", "99"},
    };
    for (const auto& args : wrong) {
        // The last argument labels the failure, so a failing case can be told apart.
        SCOPED_TRACE(args.back());
        Program program(args, dir);
        EXPECT_EQ(program.wait(std::chrono::seconds(30)), 2);
        EXPECT_EQ(program.stdoutText, "");
        const std::size_t usage = program.stderrText.find("\nUsage: ");
        ASSERT_NE(usage, std::string::npos) << program.stderrText;
        // The next newline after "\nUsage: " must be the last character, so the usage is the final
        // line of standard error and it is printed once.
        EXPECT_EQ(program.stderrText.find('\n', usage + 1), program.stderrText.size() - 1) << program.stderrText;
    }
    Program version({"--version"}, dir);
    EXPECT_EQ(version.wait(std::chrono::seconds(30)), 0);
    // --version prints the software name, a space and the version, then exits with status 0.
    EXPECT_EQ(version.stdoutText, std::string(kSoftwareName) + " " + kCurrentVersion + "\n");
    Program help({"--help"}, dir);
    EXPECT_EQ(help.wait(std::chrono::seconds(30)), 0);
    EXPECT_NE(help.stdoutText.find("--print-plan"), std::string::npos);
}

// The same contract holds for the other tools: anything unknown gives status 2, empty standard
// output and a usage line on standard error.
TEST(CommandLines, everyToolRefusesWhatItDoesNotKnowWithStatus2AndItsUsage)
{
    struct Case {
        const char* program;
        QStringList arguments;
    } cases[] = {
        {LANXING_SERVICE, {QStringLiteral("--bogus")}},
        {LANXING_SERVICE, {QStringLiteral("stray")}},
        {LANXING_SERVICE, {QStringLiteral("--port"), QStringLiteral("x")}},
        {LANXING_SIGN, {QStringLiteral("--bogus")}},
        {LANXING_SIGN, {QStringLiteral("sign")}},
        {LANXING_BACKTEST, {QStringLiteral("--bogus")}},
        {LANXING_BACKTEST, {QStringLiteral("history.txt"), QStringLiteral("stray")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.arguments.join(QLatin1Char(' ')).toStdString());
        QProcess process;
        // c.program is handed to QProcess unchanged as the program to start.
        process.start(QString::fromUtf8(c.program), c.arguments);
        ASSERT_TRUE(process.waitForFinished(30000));
        EXPECT_EQ(process.exitCode(), 2);
        EXPECT_TRUE(process.readAllStandardOutput().isEmpty());
        EXPECT_TRUE(process.readAllStandardError().contains("\nUsage: "));
    }
}

TEST_F(EndToEnd, consoleShowsAPublishedDrawAndExtendsThePlan)
{
    // Draws every two seconds and checks at most every six, so at least one new draw is due
    // between two checks.
    startService(2); // a draw every two seconds
    std::vector<std::string> args = endpoints();
    args.insert(args.begin(), "--console");
    Program program(args, dir);
    ASSERT_TRUE(program.waitForOutput("当前计划统计：总计", std::chrono::seconds(30))) << program.stderrText;
    // The record line follows the plan.
    ASSERT_TRUE(program.waitForOutput("计划记录：总计", std::chrono::seconds(10))) << program.stdoutText;
    const auto numberAfter = [&](const std::string& marker, std::size_t from) {
        const std::size_t at = program.stdoutText.find(marker, from);
        return at == std::string::npos ? std::int64_t{-1}
                                       : leadingInteger(program.stdoutText.substr(at + marker.size()));
    };
    const std::int64_t firstPeriod = numberAfter("当前期号：", 0);
    const std::int64_t firstTotal = numberAfter("当前计划统计：总计", 0);
    ASSERT_GT(firstPeriod, 0);
    // The service draws every two seconds; the program checks at most every six.
    const std::size_t mark = program.stdoutText.size();
    // Waits until a further statistics line appears after mark, which means the program has shown
    // a later draw and printed the plan again.
    EXPECT_TRUE(program.waitUntil([&] { return numberAfter("当前计划统计：总计", mark) >= 0; },
                                  std::chrono::seconds(30)));
    EXPECT_GT(numberAfter("当前期号：", mark), firstPeriod) << program.stdoutText;
    EXPECT_GT(numberAfter("当前计划统计：总计", mark), firstTotal) << program.stdoutText;
    program.interrupt();
    // Interrupted once it is running, console mode ends with status 0. During start-up the same
    // interrupt gives 130.
    EXPECT_EQ(program.wait(std::chrono::seconds(10)), 0);
}

} // namespace
} // namespace lanxing
