// SPDX-License-Identifier: MIT
// The reference service under attack and under storage faults: idle and
// dripping connections, connection floods, endless headers, a full or
// locked database, a client flooding key exchanges, cross-site admin
// requests and large forms. Every loop and wait is bounded.
#include "common/program_facts.h"
#include "server/reference_service.h"
#include "service/encoding.h"
#include "service/http_client.h"
#include "service/json_node.h"
#include "service/rc4.h"
#include "service/server_transport.h"
#include "service/service_keys.h"
#include "tests/server/faulty_vfs.h"
#include "tests/server/raw_connection.h"
#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

namespace lanxing::server {
namespace {

namespace fs = std::filesystem;
using lanxing::testing::formPost;
using lanxing::testing::RawConnection;
using namespace std::chrono_literals;

fs::path scratchDatabase(const std::string& name)
{
    const fs::path path = lanxing::testing::scratchPath("lanxing-attack-" + name, ".db");
    for (const char* suffix : {"", "-wal", "-shm", ".admin-token"})
        fs::remove(path.string() + suffix);
    return path;
}

void removeDatabase(const fs::path& path)
{
    for (const char* suffix : {"", "-wal", "-shm", ".admin-token"})
        fs::remove(path.string() + suffix);
}

// A service on a loopback port with small limits, so that the attacks
// reach them with few connections.
struct AttackedService : ::testing::Test {
    fs::path database = scratchDatabase("service");
    ReferenceService::Options options;
    std::unique_ptr<ReferenceService> service;

    AttackedService()
    {
        options.port = 0;
        options.database = database.string();
        options.history = 60;
        options.headTimeout = 1s;
        options.bodyTimeout = 1s;
        options.maxConnections = 24;
        options.maxConnectionsPerAddress = 8;
    }
    void start()
    {
        service = std::make_unique<ReferenceService>(options);
        std::string error;
        ASSERT_TRUE(service->start(error)) << error;
        service->serveInBackground();
    }
    void TearDown() override
    {
        service.reset();
        removeDatabase(database);
    }
    std::string dataUrl() const { return service->baseUrl() + "/data.php"; }

    // A full call (key exchange, then "newestdraw") as the program makes it.
    bool normalCall()
    {
        CurlHttpClient http(CurlHttpClient::Timeouts{2000ms, 5000ms});
        FixedTickSource ticks(11);
        ServerTransport transport(http, ticks);
        transport.setEndpoint(dataUrl(), kAppId);
        ServiceResponse response;
        return transport.callTexts(response, "newestdraw") && !response.memberText("data").empty();
    }
};

TEST_F(AttackedService, connectionsBeyondTheCapsAreRefusedAtOnce)
{
    options.headTimeout = 5s; // the held connections stay busy with their heads meanwhile
    start();
    const int port = service->port();
    // Connections busy with a request (its head under way), not idle.
    std::vector<RawConnection> held;
    const auto hold = [&held, port](const char* address) {
        held.emplace_back(address, port);
        held.back().send("GET /newphase HTTP/1.1\r\n");
    };
    for (std::size_t i = 0; i < options.maxConnectionsPerAddress; ++i)
        hold("127.0.0.2");
    // One more from the same address: answered 503 and closed, not queued.
    RawConnection extra("127.0.0.2", port);
    ASSERT_TRUE(extra.connected());
    EXPECT_EQ(extra.receive(5000ms).substr(0, 12), "HTTP/1.1 503");
    EXPECT_TRUE(extra.closedWithin(5000ms));

    // Another address still gets answers until the total cap is reached.
    for (const char* address : {"127.0.0.3", "127.0.0.4"}) {
        for (std::size_t i = 0; i < options.maxConnectionsPerAddress; ++i)
            hold(address);
    }
    // Once the service has taken every held connection and read a piece of
    // its request, the total is reached and none is idle: a newcomer has
    // nothing to take the place of.
    const auto settled = [&] {
        return service->openConnections() == options.maxConnections && service->idleConnections() == 0;
    };
    for (int wait = 0; wait < 500 && !settled(); ++wait)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(settled()) << service->openConnections() << " open, " << service->idleConnections() << " idle";
    RawConnection beyondTotal("127.0.0.5", port);
    EXPECT_EQ(beyondTotal.receive(5000ms).substr(0, 12), "HTTP/1.1 503");
    held.clear();
    // The slots come back once the held connections are gone.
    bool served = false;
    for (int attempt = 0; attempt < 50 && !served; ++attempt) {
        RawConnection again("127.0.0.2", port);
        again.send("GET /newphase HTTP/1.1\r\nHost: x\r\n\r\n");
        served = again.receiveResponse(5000ms).substr(0, 12) == "HTTP/1.1 200";
        if (!served)
            std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(served);
}

TEST_F(AttackedService, aNewClientTakesThePlaceOfTheLongestIdleConnection)
{
    options.headTimeout = 5s; // idle connections are not timed out meanwhile
    start();
    const int port = service->port();
    // Every slot taken by idle connections, three addresses in turn.
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (std::size_t i = 0; i < options.maxConnections; ++i) {
        idle.push_back(std::make_unique<RawConnection>("127.0.0." + std::to_string(2 + i % 3), port));
        std::this_thread::sleep_for(2ms); // a clear order of idleness
    }
    std::this_thread::sleep_for(200ms); // all admitted and waiting
    // A request on the oldest makes it busy; so the second oldest is idle longest.
    idle[0]->send("GET /newphase HTTP/1.1\r\nHost: x\r\n\r\n");
    ASSERT_EQ(idle[0]->receiveResponse(5000ms).substr(0, 12), "HTTP/1.1 200");
    // Newcomers stay connected, so each takes a place again.
    std::vector<std::unique_ptr<RawConnection>> newcomers;
    for (std::size_t round = 0; round < 2; ++round) {
        newcomers.push_back(std::make_unique<RawConnection>("127.0.0.9", port));
        newcomers.back()->send("GET /newphase HTTP/1.1\r\nHost: x\r\n\r\n");
        EXPECT_EQ(newcomers.back()->receiveResponse(5000ms).substr(0, 12), "HTTP/1.1 200") << round;
        EXPECT_TRUE(idle[1 + round]->closedWithin(5000ms)) << round;
    }
    EXPECT_FALSE(idle[0]->closedWithin(0ms));
    EXPECT_FALSE(idle.back()->closedWithin(0ms));
}

TEST_F(AttackedService, aClientTakingAnAnswerTooSlowlyIsCutOffAndAFastOneIsNot)
{
    const fs::path release = lanxing::testing::scratchPath("lanxing-attack-release");
    lanxing::testing::writeFile(release, std::string(4 * 1024 * 1024, 'r'));
    options.releaseFile = release.string();
    options.writeTimeout = 500ms;
    start();
    const std::string request = "GET /release/" + release.filename().string() + " HTTP/1.1\r\nHost: x\r\n\r\n";

    // 640 bytes a second, far below the minimum rate.
    RawConnection slow("127.0.0.2", service->port());
    slow.send(request);
    const auto started = std::chrono::steady_clock::now();
    bool cut = false;
    while (!cut && std::chrono::steady_clock::now() - started < 20s) {
        cut = !slow.take(64) || slow.reset();
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(cut) << "a reader of 640 bytes a second held its answer for 20 s";

    RawConnection fast("127.0.0.3", service->port());
    fast.send(request);
    const std::string response = fast.receiveResponse(20000ms);
    EXPECT_EQ(response.substr(0, 12), "HTTP/1.1 200");
    EXPECT_EQ(response.size() - response.find("\r\n\r\n") - 4, std::size_t{4 * 1024 * 1024});
    fs::remove(release);
}

TEST_F(AttackedService, slowHeadsAndBodiesAreCutOff)
{
    start();
    const int port = service->port();
    RawConnection idle("127.0.0.2", port);
    RawConnection slowBody("127.0.0.2", port);
    slowBody.send("POST /data.php HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\nDATA=");
    // A head dripped a byte at a time, each well inside any per-read wait:
    // the whole head has its deadline, so the drip does not keep it open.
    RawConnection drip("127.0.0.3", port);
    const std::string head = "POST /data.php HTTP/1.1\r\nHost: x\r\nX-Pad: " + std::string(400, 'a') + "\r\n\r\n";
    bool dripClosed = false;
    for (std::size_t i = 0; i < head.size() && !dripClosed; ++i) {
        drip.send(head.substr(i, 1));
        dripClosed = drip.closedWithin(50ms);
    }
    EXPECT_TRUE(dripClosed) << "a dripping head outlived " << head.size() * 50 << " ms";
    EXPECT_TRUE(idle.closedWithin(20000ms));
    EXPECT_TRUE(slowBody.closedWithin(20000ms));
}

TEST_F(AttackedService, normalClientIsServedWhileIdleAndDrippingConnectionsAreOpen)
{
    options.maxConnections = 64;
    start();
    const int port = service->port();
    std::vector<RawConnection> idle;
    for (int i = 0; i < 500; ++i)
        idle.emplace_back("127.0.0.2", port);
    std::atomic<bool> attacking{true};
    std::vector<std::thread> drippers;
    for (const char* address : {"127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.6"}) {
        drippers.emplace_back([&attacking, address, port] {
            // Reconnects whenever the service drops it, a byte every 100 ms.
            while (attacking) {
                RawConnection c(address, port);
                while (attacking && c.send("a"))
                    std::this_thread::sleep_for(100ms);
            }
        });
    }
    std::this_thread::sleep_for(300ms);
    int answered = 0;
    for (int i = 0; i < 20; ++i)
        answered += normalCall();
    attacking = false;
    for (std::thread& t : drippers)
        t.join();
    EXPECT_EQ(answered, 20);
}

TEST_F(AttackedService, headersBeyondTheLimitsGet431)
{
    start();
    struct Case {
        const char* what;
        std::size_t extraHeaders; // besides Host
        std::size_t valueLength;
        const char* status;
    };
    const Case cases[] = {
        {"a hundred short headers", 99, 8, "HTTP/1.1 200"},
        {"one header too many", 100, 8, "HTTP/1.1 431"},
        {"one header over the size", 1, 20000, "HTTP/1.1 431"},
        {"many headers of medium size", 40, 1000, "HTTP/1.1 431"},
    };
    for (const Case& c : cases) {
        RawConnection connection("127.0.0.2", service->port());
        std::string request = "GET /newphase HTTP/1.1\r\nHost: x\r\n";
        for (std::size_t i = 0; i < c.extraHeaders; ++i)
            request += "X-H" + std::to_string(i) + ": " + std::string(c.valueLength, 'v') + "\r\n";
        request += "\r\n";
        connection.send(request);
        EXPECT_EQ(connection.receiveResponse(5000ms).substr(0, 12), c.status) << c.what;
    }
}

long residentKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return 0;
}

TEST_F(AttackedService, endlessHeadersAreCutOffWithBoundedMemory)
{
    start();
    const long before = residentKilobytes();
    // Four connections each offering a million headers (about 24 MB).
    std::vector<std::thread> senders;
    std::atomic<std::size_t> largestAccepted{0};
    for (int i = 0; i < 4; ++i) {
        senders.emplace_back([this, &largestAccepted] {
            RawConnection c("127.0.0.2", service->port());
            std::string batch;
            for (int h = 0; h < 1000; ++h)
                batch += "X-Flood: 0123456789\r\n";
            std::size_t sent = 0;
            c.send("GET /newphase HTTP/1.1\r\nHost: x\r\n");
            for (int b = 0; b < 1000 && c.send(batch); ++b)
                sent += batch.size();
            std::size_t seen = largestAccepted.load();
            while (sent > seen && !largestAccepted.compare_exchange_weak(seen, sent)) {
            }
        });
    }
    for (std::thread& t : senders)
        t.join();
    // The service hung up long before the end (what it took sits in socket
    // buffers, not in its memory).
    EXPECT_LT(largestAccepted.load(), std::size_t{12} * 1024 * 1024);
    EXPECT_LT(residentKilobytes() - before, 100 * 1024);
}

// Exchanges keys as the program does, then calls with one of them later.
struct PendingCall {
    std::string key;
    std::int32_t number = 1234;

    std::string body() const
    {
        JsonObjectNode request;
        request.createEmpty();
        request.setMember("rand", std::to_string(number));
        request.setMember("funname", "newestdraw");
        request.setMember("appid", std::to_string(kAppId));
        JsonArrayNode params;
        params.createEmpty();
        request.setMemberNode("param", params);
        return "DATA=" + ServerTransport::encryptRequest(escapeForUrl(request.toJsonText()), key);
    }
};

TEST_F(AttackedService, aFloodOfExchangesFromOneAddressLeavesOtherAddressesKeys)
{
    start();
    CurlHttpClient http;
    FixedTickSource ticks(5);
    ServerTransport transport(http, ticks);
    transport.setEndpoint(dataUrl(), kAppId);
    ServiceResponse response;
    PendingCall call{transport.fetchExchangeKey(response).reply};
    ASSERT_FALSE(call.key.empty());

    // More exchanges from another address than the service ever kept in all.
    RawConnection flood("127.0.0.2", service->port());
    const std::string exchange = formPost("/data.php", "DATA=GETRAND?1");
    int exchanged = 0;
    for (int i = 0; i < 5000; ++i) {
        flood.send(exchange);
        exchanged += flood.receiveResponse(5000ms).find("\"errcode\":\"0\"") != std::string::npos;
    }
    ASSERT_EQ(exchanged, 5000);

    const std::string reply = http.postForm(dataUrl(), call.body()).body;
    ServiceResponse answer;
    ASSERT_TRUE(answer.parseText(reply)) << reply;
    EXPECT_EQ(answer.errcode(), "0") << answer.msg();
}

TEST_F(AttackedService, aKeyServesOnlyCallsFromItsOwnAddress)
{
    start();
    RawConnection owner("127.0.0.2", service->port());
    owner.send(formPost("/data.php", "DATA=GETRAND?1"));
    ServiceResponse exchanged;
    const std::string exchangeReply = owner.receiveResponse(5000ms);
    ASSERT_TRUE(exchanged.parseText(exchangeReply.substr(exchangeReply.find("\r\n\r\n") + 4)));
    const PendingCall call{rc4(transportKey(), hexDecode(exchanged.memberText("data")))};

    RawConnection other("127.0.0.3", service->port());
    other.send(formPost("/data.php", call.body()));
    EXPECT_NE(other.receiveResponse(5000ms).find(service_error::kUndecodable), std::string::npos);
    owner.send(formPost("/data.php", call.body()));
    EXPECT_NE(owner.receiveResponse(5000ms).find("\"errcode\":\"0\""), std::string::npos);
}

TEST_F(AttackedService, adminControlsNeedTheTokenAndRefuseWebPages)
{
    options.admin = true;
    start();
    const std::string token = service->adminToken();
    ASSERT_EQ(token.size(), 32u);
    // Made up at start and written beside the database for the operator.
    std::ifstream file(service->adminTokenPath());
    std::string written;
    std::getline(file, written);
    EXPECT_EQ(written, token);
    struct stat info{};
    ASSERT_EQ(::stat(service->adminTokenPath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    struct Case {
        const char* what;
        std::string headers;
        const char* status;
    };
    const Case cases[] = {
        {"no token", "", "HTTP/1.1 403"},
        {"a wrong token", "X-Admin-Token: " + std::string(32, '0') + "\r\n", "HTTP/1.1 403"},
        {"a token's prefix", "X-Admin-Token: " + token.substr(0, 16) + "\r\n", "HTTP/1.1 403"},
        {"the token from a web page", "X-Admin-Token: " + token + "\r\nOrigin: http://example.invalid\r\n",
         "HTTP/1.1 403"},
        {"the token", "X-Admin-Token: " + token + "\r\n", "HTTP/1.1 200"},
    };
    for (const Case& c : cases) {
        RawConnection connection("127.0.0.1", service->port());
        const std::string body = "mode=refuse-call";
        connection.send("POST /admin/fault HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                        + c.headers + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
        EXPECT_EQ(connection.receiveResponse(5000ms).substr(0, 12), c.status) << c.what;
        EXPECT_EQ(service->core().fault() == FaultMode::RefuseCall, std::string(c.status) == "HTTP/1.1 200") << c.what;
        service->core().setFault(FaultMode::None);
    }
}

TEST_F(AttackedService, anEarlierAdminTokenFileIsReplacedNotRewritten)
{
    options.admin = true;
    const std::string path = database.string() + ".admin-token";
    // A token file left by an earlier start, readable by everyone, and a
    // second name for it, as a reader holding it open would see it.
    lanxing::testing::writeFile(path, "earlier-token\n");
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read
                              | fs::perms::others_read);
    const std::string other = path + ".link";
    fs::remove(other);
    fs::create_hard_link(path, other);
    start();

    std::ifstream file(path);
    std::string written;
    std::getline(file, written);
    EXPECT_EQ(written, service->adminToken());
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    // The earlier file was left as it was, not rewritten in place.
    EXPECT_EQ(lanxing::testing::readFile(other), "earlier-token\n");
    EXPECT_FALSE(fs::exists(path + ".new"));
    fs::remove(other);
}

TEST_F(AttackedService, aGivenAdminTokenIsUsedAndNotWritten)
{
    options.admin = true;
    options.adminToken = "operator-chosen-token";
    start();
    EXPECT_EQ(service->adminToken(), "operator-chosen-token");
    EXPECT_FALSE(fs::exists(service->adminTokenPath()));
}

TEST_F(AttackedService, formsUpToTheServiceLimitReachTheService)
{
    start();
    struct Case {
        std::size_t size;
        const char* status;
        const char* errcode;
    };
    const Case cases[] = {
        {8 * 1024 + 1, "HTTP/1.1 200", "\"errcode\":\"0\""},
        {limits::kMaxBody, "HTTP/1.1 200", "\"errcode\":\"0\""},
        {limits::kMaxBody + 1, "HTTP/1.1 413", "\"errcode\":\"1001\""},
    };
    for (const Case& c : cases) {
        std::string body = "DATA=GETRAND?";
        body.resize(c.size, '1');
        RawConnection connection("127.0.0.2", service->port());
        connection.send(formPost("/data.php", body));
        const std::string response = connection.receiveResponse(5000ms);
        EXPECT_EQ(response.substr(0, 12), c.status) << c.size;
        EXPECT_NE(response.find(c.errcode), std::string::npos) << c.size << ": " << response;
    }
}

// Storage faults, driven with explicit times through the lottery itself, on
// a storage layer that fails on purpose.
struct StorageFaults : ::testing::Test {
    lanxing::testing::FaultyVfs storage;
    fs::path database = scratchDatabase("storage");
    std::int64_t now = 1765600000;
    std::unique_ptr<Lottery> lottery;

    void SetUp() override { reopen(); }
    void TearDown() override
    {
        lottery.reset();
        removeDatabase(database);
    }
    void reopen()
    {
        lottery.reset();
        std::string error;
        lottery = Lottery::open(database.string(), std::chrono::seconds(300), 20, now * 1000, error);
        ASSERT_TRUE(lottery) << error;
    }
};

TEST_F(StorageFaults, aRefusedWriteServesNothingNewAndCatchesUpLater)
{
    const StoredDraw stored = lottery->newest();
    // Every write fails as on a full disk.
    lanxing::testing::FaultyVfs::failWrites(SQLITE_FULL);

    ::testing::internal::CaptureStderr();
    for (int slot = 1; slot <= 3; ++slot) {
        EXPECT_EQ(lottery->drawDue((now + slot * 300) * 1000), 0u);
        EXPECT_EQ(lottery->newest().period, stored.period);
        EXPECT_EQ(lottery->newest().numbers, stored.numbers);
    }
    EXPECT_FALSE(lottery->drawNow((now + 1000) * 1000).has_value());
    const std::string said = ::testing::internal::GetCapturedStderr();
    // Why, once for the whole spell.
    EXPECT_NE(said.find("full"), std::string::npos) << said;
    EXPECT_EQ(said.find("full"), said.rfind("full")) << said;
    EXPECT_TRUE(lottery->storeFailing());

    lanxing::testing::FaultyVfs::failWrites(SQLITE_OK);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(lottery->drawDue((now + 3 * 300) * 1000), 3u);
    ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(lottery->storeFailing());
    const std::vector<StoredDraw> published = lottery->newestDraws(4);
    EXPECT_EQ(published[3].period, stored.period);
    EXPECT_EQ(published[0].period, stored.period + 3);

    // After a restart every published period reads the same.
    reopen();
    const std::vector<StoredDraw> reread = lottery->newestDraws(4);
    ASSERT_EQ(reread.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(reread[i].period, published[i].period);
        EXPECT_EQ(reread[i].numbers, published[i].numbers);
        EXPECT_EQ(reread[i].seed, published[i].seed);
    }
}

TEST_F(StorageFaults, aFailingDeviceDelaysTheDrawButNeverChangesIt)
{
    const StoredDraw stored = lottery->newest();
    lanxing::testing::FaultyVfs::failWrites(SQLITE_IOERR_WRITE);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(lottery->drawDue((now + 300) * 1000), 0u);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("I/O error"), std::string::npos) << said;
    EXPECT_EQ(lottery->newest().period, stored.period);
    // What the day's query serves is what is stored, too.
    const DrawRecord day = stored.record(lottery->utcOffset());
    const std::vector<StoredDraw> sameDay = lottery->drawsOn(std::stoi(day.drawTime.substr(0, 4)),
                                                            std::stoi(day.drawTime.substr(5, 2)),
                                                            std::stoi(day.drawTime.substr(8, 2)));
    ASSERT_FALSE(sameDay.empty());
    EXPECT_EQ(sameDay.front().period, stored.period);

    lanxing::testing::FaultyVfs::failWrites(SQLITE_OK);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(lottery->drawDue((now + 300) * 1000), 1u);
    ::testing::internal::GetCapturedStderr();
    const StoredDraw published = lottery->newest();
    reopen();
    EXPECT_EQ(lottery->newest().period, published.period);
    EXPECT_EQ(lottery->newest().numbers, published.numbers);
}

// Overwrites one page of old draws with noise (rows are stored in period
// order, so the tenth page holds draws long past).
void damageDataPages(const fs::path& path)
{
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(9 * 4096);
    const std::string noise(4096, '\x5a');
    file.write(noise.data(), static_cast<std::streamsize>(noise.size()));
}

TEST_F(StorageFaults, aDatabaseTheServiceCannotTrustIsRefusedWithItsReason)
{
    struct Case {
        const char* what;
        std::function<void()> spoil; // with the lottery closed
        std::function<void()> undo;
        const char* reason;
    };
    std::unique_ptr<Lottery> holder;
    const Case cases[] = {
        {"a damaged data page", [this] { damageDataPages(database); }, [] {}, "is damaged"},
        {"a file the service may only read", [] { lanxing::testing::FaultyVfs::openReadOnly(true); },
         [] { lanxing::testing::FaultyVfs::openReadOnly(false); }, "cannot write"},
        {"a database another service holds",
         [&] {
             std::string error;
             holder = Lottery::open(database.string(), std::chrono::seconds(300), 20, now * 1000, error);
             ASSERT_TRUE(holder) << error;
         },
         [&] { holder.reset(); }, "in use"},
    };
    for (const Case& c : cases) {
        lottery.reset();
        removeDatabase(database);
        {
            std::string error;
            // More draws than are read at start, as after some days.
            ASSERT_TRUE(Lottery::open(database.string(), std::chrono::seconds(300), 3000, now * 1000, error)) << error;
        }
        c.spoil();
        std::string error;
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(Lottery::open(database.string(), std::chrono::seconds(300), 20, (now + 600) * 1000, error)) << c.what;
        ::testing::internal::GetCapturedStderr();
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
        EXPECT_NE(error.find(database.string()), std::string::npos) << c.what << ": " << error;
        if (holder) {
            // The service that holds it goes on drawing.
            EXPECT_EQ(holder->drawDue((now + 600) * 1000), 2u);
        }
        c.undo();
    }
}

} // namespace
} // namespace lanxing::server
