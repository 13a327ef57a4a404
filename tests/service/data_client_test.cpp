// SPDX-License-Identifier: MIT
// DataClient against the reference service on a loopback port of its own.
#include "common/numbers.h"
#include "common/split.h"
#include "server/reference_service.h"
#include "service/data_client.h"
#include "service/draw_text.h"
#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace lanxing {
namespace {

namespace fs = std::filesystem;
using server::FaultMode;
using server::ReferenceService;

// App id passed to every init call in this file; the transport test checks that such an id travels
// as text in the request's appid field.
constexpr std::int32_t kAppId = 2216;

// Deletes whatever an earlier run left at the scratch path, so the service under test always opens
// a database it creates itself.
fs::path tempDatabase(const std::string& name)
{
    const fs::path path = lanxing::testing::scratchPath("lanxing-" + name, ".db");
    fs::remove(path);
    return path;
}

class DataClientAgainstService : public ::testing::Test {
protected:
    // One service serves the whole suite on a port the system picks (port 0). Tests therefore
    // share its draws, which is why they read the newest period from the service rather than
    // assume one.
    static void SetUpTestSuite()
    {
        s_database = tempDatabase("client");
        ReferenceService::Options options;
        options.port = 0;
        options.database = s_database.string();
        options.history = 240;
        options.interval = std::chrono::seconds(300);
        options.admin = true;
        s_service = new ReferenceService(options);
        std::string error;
        // A failed start stops the suite setup and prints the service's own error text.
        ASSERT_TRUE(s_service->start(error)) << error;
        // Serving runs off the test thread, so the client's blocking calls made here get answered.
        s_service->serveInBackground();
    }
    static void TearDownTestSuite()
    {
        // The service is deleted before its files are removed; the -wal, -shm and .admin-token
        // siblings are removed along with the database.
        delete s_service;
        s_service = nullptr;
        fs::remove(s_database);
        fs::remove(s_database.string() + "-wal");
        fs::remove(s_database.string() + "-shm");
        fs::remove(s_database.string() + ".admin-token");
    }
    // Faults are cleared both before and after each test, so a test that stops halfway with a
    // fault set cannot pass it on to the next.
    void SetUp() override { s_service->core().setFault(FaultMode::None); }
    void TearDown() override { s_service->core().setFault(FaultMode::None); }

    std::string url(const std::string& path = "/") const { return s_service->baseUrl() + path; }

    // Each test gets a fresh HTTP client, a tick source fixed at 123456 and a DataClient over
    // both, so no client state carries from one test to another.
    CurlHttpClient http{CurlHttpClient::Timeouts{std::chrono::milliseconds(2000), std::chrono::milliseconds(5000)}};
    FixedTickSource ticks{123456};
    DataClient client{http, ticks};

    static ReferenceService* s_service;
    static fs::path s_database;
};

ReferenceService* DataClientAgainstService::s_service = nullptr;
fs::path DataClientAgainstService::s_database;

TEST_F(DataClientAgainstService, startsUpAndReadsTheDraws)
{
    // Both the bare root and /appinit.php must start the same client. The startup URLs checked
    // below are built from the service's base URL, not from the path passed.
    for (const char* path : {"/", "/appinit.php"}) {
        ASSERT_TRUE(client.init(url(path), kAppId)) << client.lastError();
    }
    const StartupData startup = client.copyStartupData();
    EXPECT_EQ(startup.drawurl, url("/data.php"));
    EXPECT_EQ(startup.newphase, url("/newphase"));
    EXPECT_EQ(startup.advert1, url("/advert1.html"));
    EXPECT_EQ(startup.version, "1.41");

    // The newest draw and the next one's schedule: eight pieces.
    std::vector<std::string> pieces;
    // newestDraw splits the reply into eight pieces. drawPairFromPieces reads the current draw and
    // the next draw's schedule from them, and the next period must be the newest plus one.
    ASSERT_TRUE(client.newestDraw(pieces));
    ASSERT_EQ(pieces.size(), 8u);
    DrawPair pair;
    ASSERT_TRUE(drawPairFromPieces(pieces, pair));
    const std::string newest = std::to_string(s_service->lottery().newest().period);
    EXPECT_EQ(pair.current.period, newest);
    EXPECT_EQ(leadingInteger(pair.next.period), leadingInteger(newest) + 1);
    EXPECT_EQ(splitText(pair.current.numbers, ",").size(), 10u);
    EXPECT_NE(pair.current.seed, 0);

    // Fifty rows of five columns, newest first, periods running on by one.
    DrawTable table;
    // Rows come newest first, so row i holds the newest period minus i. Column 3 of row 0 must
    // equal the numbers newestDraw gave, which ties the two queries together.
    ASSERT_TRUE(client.selectDraw(50, table)) << client.lastError();
    ASSERT_EQ(table.size(), 50u);
    for (std::size_t i = 0; i < table.size(); ++i) {
        ASSERT_EQ(table[i].size(), 5u);
        DrawRecord record;
        ASSERT_TRUE(drawRecordFromRow(table[i], record));
        EXPECT_EQ(leadingInteger(record.period), leadingInteger(newest) - static_cast<std::int64_t>(i));
        EXPECT_NE(record.seed, 0);
    }
    EXPECT_EQ(table[0][3], pair.current.numbers);

    // The third way of reading the newest period must agree with the other two.
    EXPECT_EQ(client.newestPeriod(), newest);
}

TEST_F(DataClientAgainstService, seesAPublishedDraw)
{
    ASSERT_TRUE(client.init(url(), kAppId)) << client.lastError();
    // The period is read before the service publishes a draw (time given in milliseconds). The
    // client must see the new period without calling init again.
    const std::int64_t before = leadingInteger(client.newestPeriod());
    const server::StoredDraw published = s_service->lottery().drawNow(std::int64_t{std::time(nullptr)} * 1000).value();
    EXPECT_EQ(published.period, before + 1);
    EXPECT_EQ(leadingInteger(client.newestPeriod()), before + 1);
    std::vector<std::string> pieces;
    ASSERT_TRUE(client.newestDraw(pieces));
    // Piece 1 is the period and piece 3 the numbers, the same layout drawPairFromPieces reads.
    EXPECT_EQ(pieces.at(1), std::to_string(before + 1));
    EXPECT_EQ(pieces.at(3), published.numbers);
}

TEST_F(DataClientAgainstService, otherDataFunctions)
{
    ASSERT_TRUE(client.init(url(), kAppId));
    std::string notice;
    ASSERT_TRUE(client.getInit(notice));
    EXPECT_EQ(notice, "澜星数据服务");

    std::vector<std::string> values;
    // Values come back in the order of the requested keys, with empty text for a key the reply
    // lacks ("nothing"). An unknown forecast name makes the call fail.
    ASSERT_TRUE(client.getForecast("冠军5胆1期", {"name", "forecast", "total", "nothing"}, values));
    ASSERT_EQ(values.size(), 4u);
    EXPECT_EQ(values[0], "冠军5胆1期");
    EXPECT_EQ(splitText(values[1], " ").size(), 5u);
    EXPECT_GT(leadingInteger(values[2]), 0);
    EXPECT_EQ(values[3], "");
    EXPECT_FALSE(client.getForecast("不存在", {"name"}, values));

    // The date part (first ten characters) of the newest draw's time, in the service's UTC offset.
    // Every row selectDrawDate returns for it must carry that date in column 2.
    const std::string today = s_service->lottery().newest().record(s_service->lottery().utcOffset()).drawTime.substr(0, 10);
    DrawTable table;
    ASSERT_TRUE(client.selectDrawDate(today, table)) << client.lastError();
    ASSERT_FALSE(table.empty());
    EXPECT_EQ(table[0][2].substr(0, 10), today);
}

TEST_F(DataClientAgainstService, reportsEveryFailure)
{
    // Each fault the service can be set to, the exact text init must leave in lastError, and
    // whether lastCallAnswered reports that some reply arrived.
    struct Case {
        FaultMode fault;
        const char* initError; // "" when init succeeds
        bool answered;         // the service answered, if uselessly
    } cases[] = {
        {FaultMode::RefuseExchange, "初始化连接服务器失败！：密钥交换被拒绝 错误代码：1002", true},
        {FaultMode::RefuseCall, "初始化连接服务器失败！：服务暂停 错误代码：1007", true},
        {FaultMode::Html500, "初始化连接服务器失败！：服务器访问错误! 错误代码：9999", true},
        {FaultMode::EmptyReply, "初始化连接服务器失败！：服务器访问失败! 错误代码：9999", false},
        {FaultMode::BadData, "初始化连接服务器失败！：服务器访问错误!2 错误代码：9999", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(server::faultModeName(c.fault));
        s_service->core().setFault(c.fault);
        // The pump runs once per attempt. Counting its calls shows that init retries exactly
        // kInitAttempts times under every fault before it gives up.
        int pumps = 0;
        client.setEventPump([&pumps] { ++pumps; });
        EXPECT_FALSE(client.init(url(), kAppId));
        EXPECT_EQ(pumps, DataClient::kInitAttempts);
        EXPECT_EQ(client.lastError(), c.initError);
        EXPECT_EQ(client.lastCallAnswered(), c.answered);
    }

    // Draw queries after a good start: selectDraw reports, newestDraw stays silent.
    s_service->core().setFault(FaultMode::None);
    ASSERT_TRUE(client.init(url(), kAppId));
    s_service->core().setFault(FaultMode::RefuseExchange);
    // Outputs are filled with "kept" beforehand to show that a failed query leaves them untouched.
    DrawTable table{{"kept"}};
    EXPECT_FALSE(client.selectDraw(50, table));
    EXPECT_EQ(client.lastError(), "获取最新开奖数据失败!密钥交换被拒绝 错误代码：1002");
    EXPECT_EQ(table, (DrawTable{{"kept"}}));
    s_service->core().setFault(FaultMode::RefuseCall);
    std::vector<std::string> pieces{"kept"};
    // newestDraw fails without writing lastError, so the message from selectDraw remains.
    // lastCallAnswered is still updated: true after BadData, false after EmptyReply.
    EXPECT_FALSE(client.newestDraw(pieces));
    EXPECT_EQ(pieces, std::vector<std::string>{"kept"});
    EXPECT_EQ(client.lastError(), "获取最新开奖数据失败!密钥交换被拒绝 错误代码：1002"); // unchanged
    s_service->core().setFault(FaultMode::BadData);
    EXPECT_FALSE(client.newestDraw(pieces));
    EXPECT_TRUE(client.lastCallAnswered());
    s_service->core().setFault(FaultMode::EmptyReply);
    EXPECT_FALSE(client.newestDraw(pieces));
    EXPECT_FALSE(client.lastCallAnswered());
    s_service->core().setFault(FaultMode::None);
    // 5000 is outside the 1 to 1000 rows the service accepts. Its code 1006 and message appear in
    // lastError.
    EXPECT_FALSE(client.selectDraw(5000, table));
    EXPECT_EQ(client.lastError(), "获取最新开奖数据失败!参数错误：条数应为1到1000 错误代码：1006");
}

TEST_F(DataClientAgainstService, slowServiceRunsIntoTheTimeout)
{
    // The service holds each reply for 1500 ms, while this client allows 200 ms and 300 ms.
    // postForm must report TimedOut with an empty body, well under 1200 ms after it starts.
    s_service->core().setFault(FaultMode::SlowReply, std::chrono::milliseconds(1500));
    CurlHttpClient impatient{CurlHttpClient::Timeouts{std::chrono::milliseconds(200), std::chrono::milliseconds(300)}};
    DataClient slow{impatient, ticks};
    const auto start = std::chrono::steady_clock::now();
    const net::Result result = impatient.postForm(url(), "DATA=GETRAND?1");
    EXPECT_EQ(result.failure, net::Failure::TimedOut);
    EXPECT_TRUE(result.body.empty());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1200));
}

// A service that takes `delay` of the tick count over every exchange and
// never answers; records the time limits it is given.
class SilentHttp final : public HttpClient {
public:
    SilentHttp(FixedTickSource& ticks, std::uint32_t delay) : m_ticks(ticks), m_delay(delay) {}
    net::Result postForm(const std::string&, const std::string&) override
    {
        // The client sees time pass only through this shared tick source, so adding delay here
        // makes each exchange appear to take that long.
        m_ticks.setValue(m_ticks.tickCount() + m_delay);
        return {};
    }
    net::Result fetchBytes(const std::string&) override { return {}; }
    // Limits are recorded in call order, including std::nullopt when the client clears the limit.
    void setTimeLimit(std::optional<std::chrono::milliseconds> fromNow) override { limits.push_back(fromNow); }
    std::vector<std::optional<std::chrono::milliseconds>> limits;

private:
    FixedTickSource& m_ticks;
    std::uint32_t m_delay;
};

// 0xFFFFF000 is 4096 ticks short of wrapping, so the count wraps during the first 4 s exchange.
// The expected limits hold only if elapsed time is counted across the wrap.
TEST(DataClientSilent, attemptsShareOneTimeBudget)
{
    // Each attempt costs 4 s: attempts start at 0, 4, 8 and 12 s, none after
    // the 15 s budget; each exchange is held to what is left of it.
    FixedTickSource ticks{0xFFFFF000u}; // the tick count wraps meanwhile
    SilentHttp http(ticks, 4000);
    DataClient client(http, ticks);
    std::vector<int> attempts;
    client.setAttemptObserver([&attempts](int attempt) { attempts.push_back(attempt); });
    EXPECT_FALSE(client.init("http://silent/", kAppId));
    EXPECT_EQ(attempts, (std::vector<int>{1, 2, 3, 4}));
    using std::chrono::milliseconds;
    // Each limit is 15000 minus the elapsed time: 15000, 11000, 7000, 3000. After the fourth
    // attempt 16 s have passed, so there is no fifth, and the limit is then cleared.
    EXPECT_EQ(http.limits, (std::vector<std::optional<milliseconds>>{milliseconds(15000), milliseconds(11000),
                                                                     milliseconds(7000), milliseconds(3000),
                                                                     std::nullopt}));
    EXPECT_EQ(client.lastError(), "初始化连接服务器失败！：服务器访问失败! 错误代码：9999");
}

TEST(DataClientUnreachable, givesUpAfterTenAttempts)
{
    // A port that nothing listens on: bind one, then let it go.
    std::string error;
    ReferenceService::Options options;
    options.port = 0;
    options.database = tempDatabase("closed").string();
    int port = 0;
    {
        // The probe binds a free port and is destroyed at the end of this block, leaving a port
        // with no listener.
        ReferenceService probe(options);
        ASSERT_TRUE(probe.start(error)) << error;
        port = probe.port();
    }
    fs::remove(options.database);
    CurlHttpClient http;
    FixedTickSource ticks{1};
    DataClient client(http, ticks);
    int attempts = 0;
    client.setEventPump([&attempts] { ++attempts; });
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    // Each refused connection costs one attempt and one pump call, ten in all, and none is counted
    // as answered.
    EXPECT_FALSE(client.init(base + "/", kAppId));
    EXPECT_EQ(attempts, 10);
    EXPECT_EQ(client.lastError(), "初始化连接服务器失败！：服务器访问失败! 错误代码：9999");
    EXPECT_FALSE(client.lastCallAnswered());

    // Before a successful start the draw queries fail; the newest period too.
    DrawTable table;
    // Without a successful init, selectDraw fails, and newestPeriod returns empty text with its
    // own error message.
    EXPECT_FALSE(client.selectDraw(50, table));
    EXPECT_EQ(client.newestPeriod(), "");
    EXPECT_EQ(client.lastError(), "最新期号获取失败!");
}

} // namespace
} // namespace lanxing
