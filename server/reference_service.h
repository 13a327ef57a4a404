// SPDX-License-Identifier: MIT
#pragma once

#include "server/lottery.h"
#include "server/service_core.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lanxing::server {

class GuardedHttpServer;

// The reference data service on HTTP: the endpoints "/", "/appinit.php" and
// "/data.php" (POST), "/newphase" and "/advert1.html" (GET), and with `admin`
// the loopback-only controls "/admin/publish" and "/admin/fault" (POST), which
// need the admin token in the X-Admin-Token header and refuse any request
// carrying an Origin header (a browser page's); with a release file,
// "/release/NAME" (HEAD, GET with Range) and, as given beside the file, its
// manifest "/release/NAME.manifest" and signature "/release/NAME.sig".
// Connections are limited as GuardedHttpServer describes.
class ReferenceService {
public:
    struct Options {
        std::string host = "127.0.0.1";
        int port = 19200;              // 0: any free port
        std::string database = "lanxing-service.db";
        std::chrono::milliseconds interval = std::chrono::minutes(5); // between draws
        std::size_t history = 200;     // past draws created on first start
        std::int32_t appId = kAppId;
        std::string publicUrl;         // announced base address; default http://host:port
        std::string version = kCurrentVersion;
        std::string updateUrl;         // default: the release's address when there is one
        std::string releaseFile;       // published at /release/NAME with NAME.manifest and NAME.sig
        std::int64_t releaseRate = 0;  // bytes per second the release is sent at; 0: no limit
        bool admin = false;
        // The token the admin controls need; empty: a random one, printed at
        // start and written to the file adminTokenPath() names.
        std::string adminToken;
        // The connection limits (service_limits.h tells what each means).
        std::chrono::milliseconds headTimeout = limits::kHeadTimeout;
        std::chrono::milliseconds bodyTimeout = limits::kBodyTimeout;
        std::chrono::milliseconds writeTimeout = limits::kWriteTimeout;
        std::size_t minSendRate = limits::kMinSendRate;
        std::size_t maxConnections = limits::kMaxConnections;
        std::size_t maxConnectionsPerAddress = limits::kMaxConnectionsPerAddress;
        PendingKeys::Limits keys; // exchanged keys waiting for their call
        std::int64_t utcOffset = kDefaultServiceUtcOffset; // zone of the times it writes, seconds east of UTC
    };

    explicit ReferenceService(Options options);
    ~ReferenceService();
    ReferenceService(const ReferenceService&) = delete;
    ReferenceService& operator=(const ReferenceService&) = delete;

    // Opens the database and binds the address; false with `error` set.
    bool start(std::string& error);
    int port() const { return m_port; }
    // Connections being served now, and those of them waiting for a request
    // (tests); 0 when not serving.
    std::size_t openConnections() const;
    std::size_t idleConnections() const;
    std::string baseUrl() const;
    // Serves until stop(); also draws on schedule.
    void serve();
    // Serves on a thread of its own (tests).
    void serveInBackground();
    void stop();

    // The announced download address of the release (empty without one).
    std::string releaseUrl() const;
    // True when the release file came with its manifest and signature.
    bool releaseIsSigned() const { return m_releaseManifest && m_releaseSignature; }
    // The Range header of every GET of the release, in order ("" for none).
    std::vector<std::string> releaseRanges() const;

    // The admin token in force (empty without `admin`) and the file it is
    // written to when it was made up: beside the database, NAME.admin-token.
    const std::string& adminToken() const { return m_adminToken; }
    std::string adminTokenPath() const { return m_options.database + ".admin-token"; }

    ServiceCore& core() { return *m_core; }
    Lottery& lottery() { return *m_lottery; }

private:
    void publishLoop();
    bool loadRelease(std::string& error);
    bool setUpAdminToken(std::string& error);
    void serveRelease(GuardedHttpServer& server);
    void serveAdmin(GuardedHttpServer& server);

    Options m_options;
    int m_port = 0;
    std::unique_ptr<GuardedHttpServer> m_server;
    std::string m_adminToken;
    std::unique_ptr<Lottery> m_lottery;
    std::unique_ptr<ServiceCore> m_core;
    std::thread m_publisher;
    std::thread m_background;
    std::mutex m_stopMutex;
    std::mutex m_stopCallMutex; // stop() from a signal's thread and from the caller of serve()
    std::condition_variable m_stopSignal;
    bool m_stopping = false;
    std::shared_ptr<const std::string> m_release;
    std::shared_ptr<const std::string> m_releaseManifest;  // null: no NAME.manifest beside the file
    std::shared_ptr<const std::string> m_releaseSignature; // null: no NAME.sig beside the file
    std::string m_releaseName;
    mutable std::mutex m_rangesMutex;
    std::vector<std::string> m_releaseRanges;
};

} // namespace lanxing::server
