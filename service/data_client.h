// SPDX-License-Identifier: MIT
#pragma once

#include "common/draw_types.h"
#include "service/server_transport.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace lanxing {

// The data service's start-up data ("init" payload members).
struct StartupData {
    std::string drawurl;  // data endpoint of every draw query
    std::string newphase; // plain-text resource holding the newest period
    std::string advert1;  // start-up page
    std::string advert2;
    std::string version;  // newest program version
    std::string proupurl; // download address of that version
    std::string seo;
};

// The one object through which the program talks to the data service.
class DataClient {
public:
    static constexpr int kInitAttempts = 10;
    // The time all attempts against one endpoint share: a service that
    // accepts connections and never answers is given up on in this time.
    static constexpr std::chrono::milliseconds kInitBudget{15000};

    DataClient(HttpClient& http, TickSource& ticks);

    // Lets pending window events run between start-up attempts; the console
    // and the tests leave it empty.
    void setEventPump(std::function<void()> pump) { m_pump = std::move(pump); }
    // Told the number (from 1) of each start-up attempt as it begins.
    void setAttemptObserver(std::function<void(int)> observer) { m_attemptObserver = std::move(observer); }

    // Calls "init" at `url` (up to ten attempts within kInitBudget), takes the start-up data and
    // binds the data endpoint it names.
    bool init(const std::string& url, std::int32_t appId);
    // The "newestdraw" data split at "| |" into `pieces`; true when at least
    // one piece arrived (a valid draw has exactly eight).
    bool newestDraw(std::vector<std::string>& pieces);
    // The `count` newest draws, newest first, as a table.
    bool selectDraw(std::int32_t count, DrawTable& table);
    // The draws of one day; `date` is year-month-day.
    bool selectDrawDate(const std::string& date, DrawTable& table);
    // The newest period number as text; empty on failure.
    std::string newestPeriod();
    // For each key, that member of the named forecast as text.
    bool getForecast(const std::string& name, const std::vector<std::string>& keys, std::vector<std::string>& values);
    // The service's notice text; true when it is not empty.
    bool getInit(std::string& text);

    const std::string& lastError() const { return m_lastError; }
    // True when the last call got an answer from the service, usable or not;
    // false when nothing came back (no connection, time-out, empty reply).
    bool lastCallAnswered() const { return m_lastCallAnswered; }
    StartupData copyStartupData() const { return m_startup; }

private:
    bool readDrawTable(const std::string& function, const std::vector<std::string>& params, DrawTable& table);

    HttpClient& m_http;
    TickSource& m_ticks;
    std::function<void()> m_pump;
    std::function<void(int)> m_attemptObserver;
    std::string m_lastError;
    bool m_lastCallAnswered = false;
    ServerTransport m_dataTransport;
    ServiceResponse m_initResponse;
    ServiceResponse m_dataResponse;
    std::string m_newphase;
    StartupData m_startup;
};

} // namespace lanxing
