// SPDX-License-Identifier: MIT
#pragma once

#include "server/lottery.h"
#include "server/service_core.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace lanxing::server {

// The reference data service on HTTP: the endpoints "/", "/appinit.php" and
// "/data.php" (POST), "/newphase" and "/advert1.html" (GET), and with `admin`
// the loopback-only controls "/admin/publish" and "/admin/fault" (POST);
// with a release file, "/release/NAME" (HEAD, GET with Range) and its
// signature "/release/NAME.sig".
class ReferenceService {
public:
    struct Options {
        std::string host = "127.0.0.1";
        int port = 19200;              // 0: any free port
        std::string database = "lanxing-service.db";
        std::int64_t interval = 300;   // seconds between draws
        std::size_t history = 200;     // past draws created on first start
        std::int32_t appId = kAppId;
        std::string publicUrl;         // announced base address; default http://host:port
        std::string version = kCurrentVersion;
        std::string updateUrl;         // default: the release's address when there is one
        std::string releaseFile;       // published at /release/NAME with NAME.sig beside it
        std::int64_t releaseRate = 0;  // bytes per second the release is sent at; 0: no limit
        bool admin = false;
        std::int64_t utcOffset = kDefaultServiceUtcOffset; // zone of the times it writes, seconds east of UTC
    };

    explicit ReferenceService(Options options);
    ~ReferenceService();
    ReferenceService(const ReferenceService&) = delete;
    ReferenceService& operator=(const ReferenceService&) = delete;

    // Opens the database and binds the address; false with `error` set.
    bool start(std::string& error);
    int port() const { return m_port; }
    std::string baseUrl() const;
    // Serves until stop(); also draws on schedule.
    void serve();
    // Serves on a thread of its own (tests).
    void serveInBackground();
    void stop();

    // The announced download address of the release (empty without one).
    std::string releaseUrl() const;
    // The Range header of every GET of the release, in order ("" for none).
    std::vector<std::string> releaseRanges() const;

    ServiceCore& core() { return *m_core; }
    Lottery& lottery() { return *m_lottery; }

private:
    void publishLoop();
    bool loadRelease(std::string& error);
    void serveRelease(httplib::Server& server);

    Options m_options;
    int m_port = 0;
    std::unique_ptr<httplib::Server> m_server;
    std::unique_ptr<Lottery> m_lottery;
    std::unique_ptr<ServiceCore> m_core;
    std::thread m_publisher;
    std::thread m_background;
    std::mutex m_stopMutex;
    std::condition_variable m_stopSignal;
    bool m_stopping = false;
    bool m_served = false;
    std::shared_ptr<const std::string> m_release;
    std::shared_ptr<const std::string> m_releaseSignature; // null: no NAME.sig beside the file
    std::string m_releaseName;
    mutable std::mutex m_rangesMutex;
    std::vector<std::string> m_releaseRanges;
};

} // namespace lanxing::server
