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
    // Keeps only a reference, so the core must outlive this client.
    explicit InMemoryHttp(ServiceCore& core) : m_core(core) {}
    net::Result postForm(const std::string&, const std::string& body) override
    {
        return net::Result::received(m_core.handlePost(body, "127.0.0.1").body);
    }
    // Any fetch, whatever its URL, gets the text of the newest period.
    net::Result fetchBytes(const std::string&) override { return net::Result::received(m_core.newestPeriodText().body); }

private:
    ServiceCore& m_core;
};

// Each test gets a fresh database file, and a lottery opened at `now` with five-minute draws and
// 200 draws already filled in behind it.
struct ServiceFixture : ::testing::Test {
    fs::path database = lanxing::testing::scratchPath("lanxing-core", ".db");
    // 1765600000 % 300 is 100, so the newest filled draw falls on epoch 1765599900.
    std::int64_t now = 1765600000; // a fixed instant keeps the schedule predictable
    std::unique_ptr<Lottery> lottery;
    std::unique_ptr<ServiceCore> core;

    void SetUp() override
    {
        // Leftovers from an earlier run would keep their draws and change what the schedule fills
        // in.
        fs::remove(database);
        open();
    }
    void TearDown() override
    {
        // The core goes first because it holds a reference to the lottery; only then can the
        // database and its -wal and -shm side files be removed.
        core.reset();
        lottery.reset();
        for (const char* suffix : {"", "-wal", "-shm"})
            fs::remove(database.string() + suffix);
    }
    void open()
    {
        std::string error;
        // Same order as in TearDown: the core's reference must not outlive the lottery, and the
        // old lottery must release the file before it is opened again.
        core.reset();
        lottery.reset(); // it holds the database while it is open
        // Arguments: a 300-second interval, 200 draws of history, and the current time in
        // milliseconds.
        lottery = Lottery::open(database.string(), std::chrono::seconds(300), 200, now * 1000, error);
        // An ASSERT here returns only from open(), not from the test.
        ASSERT_TRUE(lottery) << error;
        core = std::make_unique<ServiceCore>(*lottery, ServiceCore::Settings{"http://svc", 2216, "1.41", "", "公告", {}});
    }
    // With the third argument false the parse does not throw on a malformed body, so callers can
    // check is_object on what comes back.
    Json reply(std::string_view body) { return Json::parse(core->handlePost(body, "127.0.0.1").body, nullptr, false); }
};

TEST_F(ServiceFixture, simulatesAnHonestLottery)
{
    const std::vector<StoredDraw> draws = lottery->newestDraws(1000);
    ASSERT_EQ(draws.size(), 200u);
    // The newest draw sits on the last interval boundary at or before `now`: 1765600000 - 100.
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
    // Ten numbers have 10! = 3628800 orders, so more than ten repeats among 200 honest draws would
    // be suspicious.
    EXPECT_GT(distinct.size(), 190u); // 10! orders: repeats are rare

    // The schedule runs on; a restart keeps the draws and catches up.
    EXPECT_EQ(lottery->nextDue(), draws.front().epoch + 300);
    // The next boundaries are 1765600200 and 1765600500; 1765600800 is past now + 600 =
    // 1765600600, so exactly two draws are due.
    EXPECT_EQ(lottery->drawDue((now + 600) * 1000), 2u);
    const StoredDraw newest = lottery->newest();
    // With now at 1765603000 the newest boundary is 1765602900, eight intervals after the last
    // drawn 1765600500, so reopening must add eight draws.
    now += 3000;
    open();
    // Draws come newest first, so the eight caught-up draws sit ahead of the old newest at index
    // 8.
    EXPECT_EQ(lottery->newestDraws(1000).at(8).period, newest.period);
    EXPECT_EQ(lottery->newest().period, newest.period + 8);
}

TEST(Lottery, writesItsDatesInItsConfiguredZoneWhateverTheLocalOne)
{
    // 2026-12-13 20:02 UTC is 04:02 on the 14th in Beijing and 15:02 on the 13th in New York.
    const std::int64_t now = *parseServiceDateTime("2026-12-13 20:02:00", 0);
    // The process zone becomes New York, which matches neither case, so a result that followed the
    // local zone would fail both.
    lanxing::testing::TimeZoneOverride timeZone;
    timeZone.set("America/New_York");
    struct Case {
        std::int64_t offset;
        const char* firstPeriod;
        const char* newestTime;
        int day;
    } cases[] = {{8 * 3600, "20261214001", "2026-12-14 04:00:00", 14}, {0, "20261213001", "2026-12-13 20:00:00", 13}};
    for (const Case& c : cases) {
        std::string error;
        const std::unique_ptr<Lottery> lottery =
            Lottery::open(":memory:", std::chrono::seconds(300), 3, now * 1000, error, c.offset);
        ASSERT_TRUE(lottery) << error;
        const std::vector<StoredDraw> draws = lottery->newestDraws(3);
        // back() is the oldest draw, because the list is newest first.
        EXPECT_EQ(std::to_string(draws.back().period), c.firstPeriod);
        EXPECT_EQ(draws.front().record(c.offset).drawTime, c.newestTime);
        EXPECT_EQ(lottery->drawsOn(2026, 12, c.day).size(), 3u);
    }
}

TEST(Lottery, drawsSeveralTimesASecondOnAMillisecondSchedule)
{
    const std::int64_t now = *parseServiceDateTime("2026-12-13 20:02:00", 0);
    std::string error;
    const std::unique_ptr<Lottery> lottery =
        Lottery::open(":memory:", std::chrono::milliseconds(250), 2, now * 1000 + 600, error, 0);
    ASSERT_TRUE(lottery) << error;
    // The first boundary after 600 ms is 750 ms.
    EXPECT_EQ(lottery->nextDueMs(), now * 1000 + 750);
    // 749 ms is still before the 750 ms boundary, so nothing is due yet.
    EXPECT_EQ(lottery->drawDue(now * 1000 + 749), 0u);
    EXPECT_EQ(lottery->drawDue(now * 1000 + 1760), 5u); // .75, 1.0, 1.25, 1.5, 1.75
    EXPECT_EQ(lottery->nextDueMs(), now * 1000 + 2000);
    // 2000 ms truncates to its whole second.
    EXPECT_EQ(lottery->nextDue(), now + 2); // its second, as the clients read it
    const std::vector<StoredDraw> draws = lottery->newestDraws(7);
    ASSERT_EQ(draws.size(), 7u);
    // Epochs are whole seconds: the four draws from 1.0 s to 1.75 s read now + 1, and the draws at
    // 0.25, 0.5 and 0.75 s read now.
    const std::int64_t seconds[] = {now + 1, now + 1, now + 1, now + 1, now, now, now};
    for (std::size_t i = 0; i < draws.size(); ++i) {
        EXPECT_EQ(draws[i].epoch, seconds[i]) << i;
        // Periods stay consecutive even when several draws share one second.
        EXPECT_EQ(draws[i].period, draws.back().period + static_cast<std::int64_t>(draws.size() - 1 - i));
    }
}

TEST_F(ServiceFixture, answersTheClientThroughTheWholeEnvelope)
{
    InMemoryHttp http(*core);
    FixedTickSource ticks(5);
    DataClient client(http, ticks);
    // init goes through the whole in-memory envelope: key exchange, sealing and the service's
    // reply.
    ASSERT_TRUE(client.init("http://svc/", 2216)) << client.lastError();
    EXPECT_EQ(client.copyStartupData().drawurl, "http://svc/data.php");
    DrawTable table;
    ASSERT_TRUE(client.selectDraw(3, table));
    ASSERT_EQ(table.size(), 3u);
    // Column 1 of a row holds the period and column 2 its formatted draw time.
    EXPECT_EQ(table[0][1], std::to_string(lottery->newest().period));
    EXPECT_EQ(table[0][2], lottery->formatTime(lottery->newest().epoch));

    // Another application id is refused.
    DataClient stranger(http, ticks);
    // The service is configured for application 2216, so id 1 is refused with error 1004.
    EXPECT_FALSE(stranger.init("http://svc/", 1));
    EXPECT_EQ(stranger.lastError(), "初始化连接服务器失败！：应用编号错误 错误代码：1004");
}

TEST_F(ServiceFixture, badRequestsGetErrorReplies)
{
    // Each call issues a fresh key: the exchange reply's hex data, decrypted with the transport
    // key.
    const auto key = [this] {
        const Json exchange = reply("DATA=GETRAND?1");
        return rc4(transportKey(), hexDecode(exchange["data"].get<std::string>()));
    };
    // Layers from inside out: URL-escape the text, RC4 it with the transport key, hex it, RC4 it
    // with the exchange key, hex it again, then prefix DATA=.
    const auto sealed = [](const std::string& text, const std::string& exchangeKey) {
        return "DATA=" + hexEncode(rc4(exchangeKey, hexEncode(rc4(transportKey(), escapeForUrl(text)))));
    };
    // The cases show envelope or JSON shape faults (missing DATA=, an oversized body, non-object
    // JSON, a numeric appid) giving 1001, bodies that no key opens giving 1003, an unknown
    // function giving 1005, and bad parameters giving 1006.
    struct Case {
        std::string body;
        const char* errcode;
    } cases[] = {
        {"", "1001"},
        {"hello", "1001"},
        {"DATA=", "1003"},
        {"DATA=XYZ", "1003"},
        {"DATA=ABC", "1003"},
        {"DATA=" + std::string(limits::kMaxBody, 'A'), "1001"},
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
        // Every error reply carries a non-empty message along with its code.
        EXPECT_FALSE(answer["msg"].get<std::string>().empty());
    }

    // A key serves one call: the same request replayed is refused.
    const std::string request = sealed(R"({"rand":"1","funname":"getInit","appid":"2216","param":[]})", key());
    // The first use of the key succeeds and consumes it, so the identical second request no longer
    // decrypts.
    EXPECT_EQ(reply(request)["errcode"], "0");
    EXPECT_EQ(reply(request)["errcode"], "1003");
}

// The limits are two keys per address and four in all. In case two, the fifth key drops the oldest
// of all, a1, and the now empty address a is dropped with it, leaving four addresses.
TEST(PendingKeys, keepsWithinItsCapsByDroppingTheOldest)
{
    using Keys = std::vector<std::string>;
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> issued; // address, key, in order
        std::vector<std::pair<std::string, Keys>> kept;          // address, its keys newest first
        std::size_t addresses;
    };
    const Case cases[] = {
        {"an address beyond its own cap loses its own oldest",
         {{"a", "a1"}, {"a", "a2"}, {"b", "b1"}, {"a", "a3"}},
         {{"a", {"a3", "a2"}}, {"b", {"b1"}}},
         2},
        {"beyond the cap in all the oldest of any address goes, and its address with it",
         {{"a", "a1"}, {"b", "b1"}, {"c", "c1"}, {"d", "d1"}, {"e", "e1"}},
         {{"a", {}}, {"b", {"b1"}}, {"e", {"e1"}}},
         4},
        {"an address's own oldest can be the oldest of all",
         {{"a", "a1"}, {"b", "b1"}, {"b", "b2"}, {"c", "c1"}, {"a", "a2"}},
         {{"a", {"a2"}}, {"b", {"b2", "b1"}}, {"c", {"c1"}}},
         3},
    };
    const auto t0 = PendingKeys::Clock::time_point{} + std::chrono::hours(1);
    for (const Case& c : cases) {
        PendingKeys keys(PendingKeyLimits{2, 4, std::chrono::seconds(60)});
        // Each key is issued one millisecond after the previous one, so "oldest" is never a tie.
        for (std::size_t i = 0; i < c.issued.size(); ++i)
            keys.add(c.issued[i].first, c.issued[i].second, t0 + std::chrono::milliseconds(i));
        const auto later = t0 + std::chrono::seconds(1);
        for (const auto& [address, expected] : c.kept)
            EXPECT_EQ(keys.keysOf(address, later), expected) << c.what << ": " << address;
        EXPECT_EQ(keys.addresses(), c.addresses) << c.what;
        EXPECT_LE(keys.size(), 4u) << c.what;
    }
}

TEST(PendingKeys, theKeysIssuedOnTheCallersConnectionAreTriedFirst)
{
    PendingKeys keys;
    const auto t0 = PendingKeys::Clock::time_point{} + std::chrono::hours(1);
    // Each pair is a key and the client port it was issued on; port 0 stands for no known port.
    const std::pair<const char*, int> issued[] = {{"k1", 5000}, {"k2", 6000}, {"k3", 5000}, {"k4", 0}, {"k5", 7000}};
    for (std::size_t i = 0; i < std::size(issued); ++i)
        keys.add("127.0.0.1", issued[i].first, t0 + std::chrono::milliseconds(i), issued[i].second);
    const auto later = t0 + std::chrono::seconds(1);
    using Keys = std::vector<std::string>;
    // Keys from port 5000 come first, newest first (k3, k1), then the rest, newest first.
    EXPECT_EQ(keys.keysOf("127.0.0.1", later, 5000), (Keys{"k3", "k1", "k5", "k4", "k2"}));
    // Only k5 came from port 7000, and it is already the newest, so the order equals plain newest
    // first.
    EXPECT_EQ(keys.keysOf("127.0.0.1", later, 7000), (Keys{"k5", "k4", "k3", "k2", "k1"}));
    EXPECT_EQ(keys.keysOf("127.0.0.1", later, 0), (Keys{"k5", "k4", "k3", "k2", "k1"})); // port not known
    EXPECT_EQ(keys.keysOf("127.0.0.1", later, 9000), (Keys{"k5", "k4", "k3", "k2", "k1"}));
}

TEST(PendingKeys, expiredKeysServeNoCallAndAreDroppedWithTheirAddresses)
{
    // Limits: 64 keys per address, 1000 in all, and a life of ten seconds.
    PendingKeys keys(PendingKeyLimits{64, 1000, std::chrono::seconds(10)});
    const auto t0 = PendingKeys::Clock::time_point{} + std::chrono::hours(1);
    for (int i = 0; i < 100; ++i)
        keys.add("10.0.0." + std::to_string(i), "old" + std::to_string(i), t0);
    keys.add("10.0.0.1", "young", t0 + std::chrono::seconds(5));
    // At 11 s every "old" key has expired, while "young", issued at 5 s, is 6 s old.
    const auto later = t0 + std::chrono::seconds(11);
    EXPECT_EQ(keys.keysOf("10.0.0.7", later), std::vector<std::string>{});
    EXPECT_EQ(keys.keysOf("10.0.0.1", later), std::vector<std::string>{"young"});
    // A bounded batch at a time, oldest first.
    EXPECT_EQ(keys.expire(later, 30), 30u);
    EXPECT_EQ(keys.size(), 71u);
    EXPECT_EQ(keys.expire(later, 1000), 70u);
    EXPECT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys.addresses(), 1u);
    // Every new key also drops expired ones: a steady stream needs no sweep.
    keys.add("10.0.0.2", "next", t0 + std::chrono::seconds(16));
    EXPECT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys.addresses(), 1u);
    EXPECT_TRUE(keys.take("10.0.0.2", "next"));
    EXPECT_FALSE(keys.take("10.0.0.2", "next"));
    // Taking an address's last key removes the address too.
    EXPECT_EQ(keys.addresses(), 0u);
}

TEST_F(ServiceFixture, keysFromManyAddressesStayWithinTheCapAndGoWhenExpired)
{
    ServiceCore::Settings settings{"http://svc", 2216, "1.41", "", "公告", {}};
    // A total cap of eight and a 200 ms life keep this test small and fast.
    settings.keys = PendingKeyLimits{64, 8, std::chrono::milliseconds(200)};
    ServiceCore small(*lottery, settings);
    const auto exchange = [&small](const std::string& address) {
        const Json reply = Json::parse(small.handlePost("DATA=GETRAND?1", address).body);
        return rc4(transportKey(), hexDecode(reply["data"].get<std::string>()));
    };
    const auto call = [&small](const std::string& address, const std::string& key) {
        const std::string request = R"({"rand":"7","funname":"getInit","appid":"2216","param":[]})";
        const std::string body = "DATA=" + hexEncode(rc4(key, hexEncode(rc4(transportKey(), escapeForUrl(request)))));
        return Json::parse(small.handlePost(body, address).body)["errcode"].get<std::string>();
    };
    std::vector<std::string> issued;
    for (int i = 0; i < 20; ++i)
        issued.push_back(exchange("10.1.0." + std::to_string(i)));
    EXPECT_EQ(small.pendingKeys(), 8u);
    EXPECT_EQ(call("10.1.0.0", issued[0]), service_error::kUndecodable); // the oldest went
    EXPECT_EQ(call("10.1.0.19", issued[19]), "0");

    // 300 ms is past the 200 ms life, so the sweep finds every key expired.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    small.expireKeys();
    EXPECT_EQ(small.pendingKeys(), 0u);
    EXPECT_EQ(call("10.1.0.18", issued[18]), service_error::kUndecodable);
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
        // Each thread has its own client and transport, so only the shared core sees the calls
        // concurrently.
        threads.emplace_back([&] {
            InMemoryHttp ownHttp(*core);
            FixedTickSource ownTicks(5);
            DataClient client(ownHttp, ownTicks);
            if (!client.init("http://svc/", 2216)) {
                // A failed init counts as a difference, so it cannot pass silently.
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
    ServiceResponse response;
    const CallResult call = transport.callRaw("select_draw", {"2"}, response);
    ASSERT_TRUE(call.ok);
    const std::string& raw = call.reply;
    // The last five characters close an escaped inner string and object and then the outer string
    // and object, so the data member ends the reply.
    EXPECT_EQ(raw.rfind("\\\"}\"}"), raw.size() - 5);
    EXPECT_NE(raw.find("|+|"), std::string::npos);
    EXPECT_NE(raw.find("\\\\r\\\\n"), std::string::npos); // the line break, escaped twice
}

} // namespace
} // namespace lanxing::server
