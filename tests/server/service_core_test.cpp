// SPDX-License-Identifier: MIT
// The reference service's protocol and simulated lottery, driven in memory.
#include "common/numbers.h"
#include "common/service_time.h"
#include "common/split.h"
#include "server/service_core.h"
#include "service/data_client.h"
#include "service/encoding.h"
#include "service/rc4.h"
#include "service/service_keys.h"
#include "tests/support/environment.h"
#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <filesystem>
#include <set>

namespace lanxing::server {
namespace {

namespace fs = std::filesystem;

// Hands the client's requests straight to the service core.
class InMemoryHttp final : public HttpClient {
public:
    explicit InMemoryHttp(ServiceCore& core) : m_core(core) {}
    std::string postForm(const std::string&, const std::string& body) override { return m_core.handlePost(body, "127.0.0.1").body; }
    std::string fetchBytes(const std::string&) override { return m_core.newestPeriodText().body; }

private:
    ServiceCore& m_core;
};

struct ServiceFixture : ::testing::Test {
    fs::path database = lanxing::testing::scratchPath("lanxing-core", ".db");
    std::int64_t now = 1765600000; // a fixed instant keeps the schedule predictable
    std::unique_ptr<Lottery> lottery;
    std::unique_ptr<ServiceCore> core;

    void SetUp() override
    {
        fs::remove(database);
        open();
    }
    void TearDown() override
    {
        core.reset();
        lottery.reset();
        for (const char* suffix : {"", "-wal", "-shm"})
            fs::remove(database.string() + suffix);
    }
    void open()
    {
        std::string error;
        core.reset();
        lottery = Lottery::open(database.string(), 300, 200, now, error);
        ASSERT_TRUE(lottery) << error;
        core = std::make_unique<ServiceCore>(*lottery, ServiceCore::Settings{"http://svc", 2216, "1.41", "", "公告"});
    }
    Json reply(std::string_view body) { return Json::parse(core->handlePost(body, "127.0.0.1").body, nullptr, false); }
};

TEST_F(ServiceFixture, simulatesAnHonestLottery)
{
    const std::vector<StoredDraw> draws = lottery->newestDraws(1000);
    ASSERT_EQ(draws.size(), 200u);
    EXPECT_EQ(draws.front().epoch, now - now % 300);
    std::set<std::string> distinct;
    for (std::size_t i = 0; i < draws.size(); ++i) {
        const StoredDraw& d = draws[i];
        std::vector<std::string> numbers = splitText(d.numbers, ",");
        std::sort(numbers.begin(), numbers.end());
        EXPECT_EQ(numbers, (std::vector<std::string>{"01", "02", "03", "04", "05", "06", "07", "08", "09", "10"}));
        EXPECT_NE(d.seed, 0);
        if (i > 0) {
            EXPECT_EQ(d.period, draws[i - 1].period - 1);
            EXPECT_EQ(d.epoch, draws[i - 1].epoch - 300);
        }
        distinct.insert(d.numbers);
    }
    EXPECT_GT(distinct.size(), 190u); // 10! orders: repeats are rare

    // The schedule runs on; a restart keeps the draws and catches up.
    EXPECT_EQ(lottery->nextDue(), draws.front().epoch + 300);
    EXPECT_EQ(lottery->drawDue(now + 600), 2u);
    const StoredDraw newest = lottery->newest();
    now += 3000;
    open();
    EXPECT_EQ(lottery->newestDraws(1000).at(8).period, newest.period);
    EXPECT_EQ(lottery->newest().period, newest.period + 8);
}

TEST(Lottery, writesItsDatesInItsConfiguredZoneWhateverTheLocalOne)
{
    // 2026-12-13 20:02 UTC is 04:02 on the 14th in Beijing and 15:02 on the 13th in New York.
    const std::int64_t now = *parseServiceDateTime("2026-12-13 20:02:00", 0);
    const char* saved = std::getenv("TZ");
    const std::string restore = saved ? saved : "";
    lanxing::testing::setEnvironment("TZ", "America/New_York");
    lanxing::testing::rereadTimeZone();
    struct Case {
        std::int64_t offset;
        const char* firstPeriod;
        const char* newestTime;
        int day;
    } cases[] = {{8 * 3600, "20261214001", "2026-12-14 04:00:00", 14}, {0, "20261213001", "2026-12-13 20:00:00", 13}};
    for (const Case& c : cases) {
        std::string error;
        const std::unique_ptr<Lottery> lottery = Lottery::open(":memory:", 300, 3, now, error, c.offset);
        ASSERT_TRUE(lottery) << error;
        const std::vector<StoredDraw> draws = lottery->newestDraws(3);
        EXPECT_EQ(std::to_string(draws.back().period), c.firstPeriod);
        EXPECT_EQ(draws.front().record(c.offset).drawTime, c.newestTime);
        EXPECT_EQ(lottery->drawsOn(2026, 12, c.day).size(), 3u);
    }
    if (saved)
        lanxing::testing::setEnvironment("TZ", restore.c_str());
    else
        lanxing::testing::unsetEnvironment("TZ");
    lanxing::testing::rereadTimeZone();
}

TEST_F(ServiceFixture, answersTheClientThroughTheWholeEnvelope)
{
    InMemoryHttp http(*core);
    FixedTickSource ticks(5);
    DataClient client(http, ticks);
    ASSERT_TRUE(client.init("http://svc/", 2216)) << client.lastError();
    EXPECT_EQ(client.copyStartupData().drawurl, "http://svc/data.php");
    DrawTable table;
    ASSERT_TRUE(client.selectDraw(3, table));
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table[0][1], std::to_string(lottery->newest().period));
    EXPECT_EQ(table[0][2], lottery->formatTime(lottery->newest().epoch));

    // Another application id is refused.
    DataClient stranger(http, ticks);
    EXPECT_FALSE(stranger.init("http://svc/", 1));
    EXPECT_EQ(stranger.lastError(), "初始化连接服务器失败！：应用编号错误 错误代码：1004");
}

TEST_F(ServiceFixture, badRequestsGetErrorReplies)
{
    const auto key = [this] {
        const Json exchange = reply("DATA=GETRAND?1");
        return rc4(transportKey(), hexDecode(exchange["data"].get<std::string>()));
    };
    const auto sealed = [](const std::string& text, const std::string& exchangeKey) {
        return "DATA=" + hexEncode(rc4(exchangeKey, hexEncode(rc4(transportKey(), escapeForUrl(text)))));
    };
    struct Case {
        std::string body;
        const char* errcode;
    } cases[] = {
        {"", "1001"},
        {"hello", "1001"},
        {"DATA=", "1003"},
        {"DATA=XYZ", "1003"},
        {"DATA=ABC", "1003"},
        {"DATA=" + std::string(ServiceCore::kMaxBody, 'A'), "1001"},
        {"DATA=" + hexEncode("not encrypted with any key"), "1003"},
        {sealed("not json", key()), "1001"},
        {sealed("[1,2]", key()), "1001"},
        {sealed(R"({"rand":"1","funname":"init","appid":2216,"param":[]})", key()), "1001"},
        {sealed(R"({"rand":"12345","funname":"init","appid":"2216"})", key()), "1006"},
        {sealed(R"({"rand":"1","funname":"init","appid":"2216","param":[1]})", key()), "1006"},
        {sealed(R"({"rand":"1","funname":"nope","appid":"2216","param":[]})", key()), "1005"},
        {sealed(R"({"rand":"1","funname":"select_draw","appid":"2216","param":["0"]})", key()), "1006"},
        {sealed(R"({"rand":"1","funname":"select_draw_date","appid":"2216","param":["2026-13-01"]})", key()), "1006"},
        {sealed(R"({"rand":"1","funname":"getforecast","appid":"2216","param":[]})", key()), "1006"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.substr(0, 60));
        const Json answer = reply(c.body);
        ASSERT_TRUE(answer.is_object());
        EXPECT_EQ(answer["errcode"], c.errcode);
        EXPECT_FALSE(answer["msg"].get<std::string>().empty());
    }

    // A key serves one call: the same request replayed is refused.
    const std::string request = sealed(R"({"rand":"1","funname":"getInit","appid":"2216","param":[]})", key());
    EXPECT_EQ(reply(request)["errcode"], "0");
    EXPECT_EQ(reply(request)["errcode"], "1003");
}

TEST_F(ServiceFixture, forecastsReplayedOnManyThreadsEqualOneAlone)
{
    const auto forecast = [this](DataClient& client) {
        std::vector<std::string> values;
        EXPECT_TRUE(client.getForecast("冠军5胆1期", {"plan", "forecast"}, values)) << client.lastError();
        return values;
    };
    InMemoryHttp http(*core);
    FixedTickSource ticks(5);
    DataClient alone(http, ticks);
    ASSERT_TRUE(alone.init("http://svc/", 2216));
    const std::vector<std::string> expected = forecast(alone);
    ASSERT_FALSE(expected.at(0).empty());

    std::atomic<int> differing{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            InMemoryHttp ownHttp(*core);
            FixedTickSource ownTicks(5);
            DataClient client(ownHttp, ownTicks);
            if (!client.init("http://svc/", 2216)) {
                ++differing;
                return;
            }
            for (int i = 0; i < 40; ++i)
                differing += forecast(client) != expected;
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(differing, 0);
}

TEST_F(ServiceFixture, selectDrawReplyEndsWithTheDataMember)
{
    InMemoryHttp http(*core);
    FixedTickSource ticks(5);
    ServerTransport transport(http, ticks);
    transport.setEndpoint("http://svc/data.php", 2216);
    std::string raw;
    std::int32_t number = 0;
    ServiceResponse response;
    ASSERT_TRUE(transport.callRaw(raw, "select_draw", {"2"}, number, response));
    EXPECT_EQ(raw.rfind("\\\"}\"}"), raw.size() - 5);
    EXPECT_NE(raw.find("|+|"), std::string::npos);
    EXPECT_NE(raw.find("\\\\r\\\\n"), std::string::npos); // the line break, escaped twice
}

} // namespace
} // namespace lanxing::server
