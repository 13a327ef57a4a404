// SPDX-License-Identifier: MIT
#pragma once

#include "common/draw_types.h"
#include "common/service_time.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <atomic>
#include <memory>
#include <optional>
#include <mutex>
#include <string>
#include <vector>

namespace lanxing::server {

// One simulated draw as the service keeps it.
struct StoredDraw {
    std::int64_t period = 0;
    std::int64_t epoch = 0; // draw time, seconds since 1970 UTC
    std::string numbers;    // ten numbers, two digits each, joined by ","
    std::int32_t seed = 0;  // non-zero

    // The record as the service sends it, its time written in the zone
    // `utcOffset` seconds east of UTC.
    DrawRecord record(std::int64_t utcOffset) const;
};

// A uniformly random order of 01 to 10 and a non-zero random 32-bit seed, from
// the operating system's cryptographic random source.
std::string randomDrawNumbers();
std::int32_t randomSeed();

// The simulated lottery: a draw every `interval`, periods running on by one
// across days. Its schedule runs in milliseconds (so that tests can draw
// several times a second); a draw's time is kept and served in seconds, kept in SQLite so that a restart keeps them. A draw is
// published (served) only once its transaction has committed, so a published
// result is the stored one and never changes. While the database refuses
// writes (a full disk, a failing device)
// the last stored draw stays the newest, the reason goes to stderr once per
// spell of failures, and the slots that fell due are drawn and stored once
// writing works again. The database is locked for the service alone while it
// is open. Thread-safe.
class Lottery {
public:
    static constexpr std::size_t kCached = 1000; // newest draws kept in memory
    static constexpr int kBusyTimeoutMs = 1000;  // wait for another program's lock at start

    // Opens (or creates) the database; on first start creates `historyCount`
    // past draws ending at the newest interval boundary before `nowMs`
    // (milliseconds since 1970 UTC, as every `nowMs` below). Then
    // draws every slot that fell due while the service was down. Dates (in
    // periods, times and day queries) are those of the zone `utcOffset`
    // seconds east of UTC. Null with `error` set when the database cannot be
    // used: it cannot be written, another program holds it, or it fails a
    // quick check of its pages.
    static std::unique_ptr<Lottery> open(const std::string& path, std::chrono::milliseconds interval,
                                         std::size_t historyCount, std::int64_t nowMs, std::string& error,
                                         std::int64_t utcOffset = kDefaultServiceUtcOffset);

    Lottery(const Lottery&) = delete;
    Lottery& operator=(const Lottery&) = delete;
    ~Lottery();

    // Draws and stores every slot due at or before `nowMs`; returns how many
    // were stored (none while the database refuses the write).
    std::size_t drawDue(std::int64_t nowMs);
    // Draws and stores the next period at once (at `nowMs`, in a second after
    // the newest draw's); the schedule continues from it. Nothing when the
    // database refuses the write.
    std::optional<StoredDraw> drawNow(std::int64_t nowMs);
    // True from a refused write until the next stored one.
    bool storeFailing() const;

    StoredDraw newest() const;
    // Scheduled time of the next draw: in seconds since 1970 UTC (its
    // second), and in milliseconds.
    std::int64_t nextDue() const { return nextDueMs() / 1000; }
    std::int64_t nextDueMs() const;
    std::int64_t utcOffset() const { return m_utcOffset; }
    // "YYYY-MM-DD HH:MM:SS" of `epoch` in the service's zone.
    std::string formatTime(std::int64_t epoch) const { return formatServiceDateTime(epoch, m_utcOffset); }
    // Up to `count` newest draws, newest first (at most kCached).
    std::vector<StoredDraw> newestDraws(std::size_t count) const;
    // The draws on a calendar day of the service's zone, newest first.
    std::vector<StoredDraw> drawsOn(int year, int month, int day) const;

private:
    Lottery(sqlite3* db, std::int64_t intervalMs, std::int64_t utcOffset);
    // The problems a quick check of every page finds; empty when none.
    std::string quickCheck() const;
    bool load(std::string& error);
    bool createHistory(std::size_t count, std::int64_t nowMs, std::string& error);
    // Stores the draws in one transaction; false (with the reason reported)
    // when any step, the commit included, fails. Caller holds m_writeMutex.
    bool store(const std::vector<StoredDraw>& draws);
    // Makes stored draws the newest served ones.
    void publish(const std::vector<StoredDraw>& draws);
    bool insert(const StoredDraw& draw);

    std::mutex m_writeMutex; // one writer at a time; the database may block it
    std::atomic<bool> m_failing{false}; // from a refused write until the next stored one
    mutable std::mutex m_mutex; // guards what is served
    sqlite3* m_db = nullptr;
    std::int64_t m_intervalMs;
    std::int64_t m_utcOffset;
    std::deque<StoredDraw> m_recent; // newest first
    std::int64_t m_nextDueMs = 0;
};

} // namespace lanxing::server
