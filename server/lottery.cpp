// SPDX-License-Identifier: MIT
#include "server/lottery.h"

#include "common/service_time.h"

#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <iostream>
#include <stdexcept>

namespace lanxing::server {

namespace {

// Throws when the random source fails; the generators below do not catch it, so their callers get
// the exception.
std::uint32_t randomWord()
{
    std::uint32_t value = 0;
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&value), sizeof value) != 1)
        throw std::runtime_error("no random source");
    return value;
}

// Uniform in [0, bound) without modulo bias.
std::uint32_t randomBelow(std::uint32_t bound)
{
    // The limit is the largest multiple of `bound` that fits in 32 bits. For bound 10 it is
    // 4294967290, so values 4294967290 to 4294967295 are drawn again. `bound` must be non-zero;
    // the shuffle passes 2 to 10.
    const std::uint32_t limit = UINT32_MAX - UINT32_MAX % bound;
    for (;;) {
        const std::uint32_t value = randomWord();
        if (value < limit)
            return value % bound;
    }
}

// First period of a new history: the service-zone date of its first draw and 001.
std::int64_t firstPeriodFor(std::int64_t epoch, std::int64_t utcOffset)
{
    // A date number D gives period D*1000+1, the D001 that draws then count on from.
    return serviceDateNumber(epoch, utcOffset) * 1000 + 1;
}

// Owns a prepared statement. A failed prepare leaves it null, which the bool test reports, and
// finalizing null does nothing.
struct Statement {
    sqlite3_stmt* stmt = nullptr;
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr); }
    ~Statement() { sqlite3_finalize(stmt); }
    explicit operator bool() const { return stmt != nullptr; }
};

// The column order must match the SELECTs that use it: period, epoch, numbers, seed. A NULL
// numbers column becomes an empty string.
StoredDraw readRow(sqlite3_stmt* stmt)
{
    StoredDraw draw;
    draw.period = sqlite3_column_int64(stmt, 0);
    draw.epoch = sqlite3_column_int64(stmt, 1);
    const unsigned char* numbers = sqlite3_column_text(stmt, 2);
    draw.numbers = numbers ? reinterpret_cast<const char*>(numbers) : "";
    draw.seed = sqlite3_column_int(stmt, 3);
    return draw;
}

} // namespace

DrawRecord StoredDraw::record(std::int64_t utcOffset) const
{
    // The tag is always "1" and the time is written in the given zone, not the service's own.
    return DrawRecord{"1", std::to_string(period), formatServiceDateTime(epoch, utcOffset), numbers, seed};
}

std::string randomDrawNumbers()
{
    std::array<int, 10> order{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // Fisher–Yates from the top: position i swaps with a uniform index from 0 to i, so all 10!
    // orders are equally likely.
    for (std::uint32_t i = 9; i > 0; --i)
        std::swap(order[i], order[randomBelow(i + 1)]);
    std::string text;
    for (int n : order) {
        if (!text.empty())
            text += ',';
        // Each number is written as two digits, so 7 is "07" and 10 is "10", and the text is
        // always 29 characters.
        text += static_cast<char>('0' + n / 10);
        text += static_cast<char>('0' + n % 10);
    }
    return text;
}

std::int32_t randomSeed()
{
    for (;;) {
        // The random word is taken as signed, so seeds may be negative; only zero is drawn again.
        const auto seed = static_cast<std::int32_t>(randomWord());
        if (seed != 0)
            return seed;
    }
}

Lottery::Lottery(sqlite3* db, std::int64_t intervalMs, std::int64_t utcOffset)
    : m_db(db), m_intervalMs(intervalMs), m_utcOffset(utcOffset)
{
}

Lottery::~Lottery()
{
    if (m_db)
        sqlite3_close(m_db);
}

std::unique_ptr<Lottery> Lottery::open(const std::string& path, std::chrono::milliseconds interval,
                                       std::size_t historyCount, std::int64_t nowMs, std::string& error,
                                       std::int64_t utcOffset)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        error = "cannot open the database " + path + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close(db);
        return nullptr;
    }
    // The interval is clamped to at least 1 ms, so the schedule's modulo never divides by zero.
    // The object owns `db` from here, so every later failing return closes it.
    std::unique_ptr<Lottery> lottery(new Lottery(db, std::max<std::int64_t>(interval.count(), 1), utcOffset));
    // A file the service may only read would serve the draws it holds and
    // never a new one.
    if (sqlite3_db_readonly(db, "main") == 1) {
        error = "cannot write the database " + path + " (a read-only file?): the service must store "
                "its draws";
        return nullptr;
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // Exclusive locking: the first read takes a lock on the file that the
    // service keeps until it closes it, so a second service on the same file
    // cannot start (two would draw the same periods over each other).
    char* message = nullptr;
    const int locked = sqlite3_exec(db, "PRAGMA locking_mode=EXCLUSIVE; PRAGMA journal_mode=WAL", nullptr, nullptr,
                                    &message);
    // The message is copied before it is freed because the checks below still report it.
    const std::string lockMessage = message ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    if (locked == SQLITE_BUSY) {
        error = "the database " + path + " is in use by another program (another service on the same file?)";
        return nullptr;
    }
    // Corrupt and not-a-database results fall through, to be reported as damage rather than as a
    // general failure.
    if (locked != SQLITE_OK && locked != SQLITE_CORRUPT && locked != SQLITE_NOTADB) {
        error = "cannot use the database " + path + ": " + lockMessage;
        return nullptr;
    }
    const std::string damage = locked == SQLITE_OK ? lottery->quickCheck() : lockMessage;
    if (!damage.empty()) {
        error = "the database " + path + " is damaged (" + damage + "); restore it from a copy, or move it "
                "away to start with a new history";
        return nullptr;
    }
    // `period` is the primary key, so storing a period twice fails the insert and with it the
    // whole transaction.
    const char* schema = "CREATE TABLE IF NOT EXISTS draws ("
                         " period INTEGER PRIMARY KEY, epoch INTEGER NOT NULL,"
                         " numbers TEXT NOT NULL, seed INTEGER NOT NULL)";
    if (sqlite3_exec(db, schema, nullptr, nullptr, &message) != SQLITE_OK) {
        error = message ? message : "cannot create table";
        sqlite3_free(message);
        return nullptr;
    }
    if (!lottery->load(error))
        return nullptr;
    // An empty table means a new history of at least one draw. After this `m_recent` is never
    // empty, which the calls to `front()` rely on.
    if (lottery->m_recent.empty() && !lottery->createHistory(std::max<std::size_t>(historyCount, 1), nowMs, error))
        return nullptr;
    // This catches up on the slots that fell due while the service was down.
    lottery->drawDue(nowMs);
    return lottery;
}

std::string Lottery::quickCheck() const
{
    // Reads every page and checks its structure, though not that indexes
    // match their rows: quick enough for every start.
    Statement check(m_db, "PRAGMA quick_check(3)");
    if (!check)
        return sqlite3_errmsg(m_db);
    std::string problems;
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(check.stmt)) == SQLITE_ROW) {
        const unsigned char* line = sqlite3_column_text(check.stmt, 0);
        const std::string text = line ? reinterpret_cast<const char*>(line) : "";
        if (text != "ok")
            problems += (problems.empty() ? "" : "; ") + text;
    }
    if (step != SQLITE_DONE)
        problems += (problems.empty() ? "" : "; ") + std::string(sqlite3_errmsg(m_db));
    return problems;
}

bool Lottery::load(std::string& error)
{
    // The limit matches `kCached`, so the cache starts as full as it can be.
    Statement select(m_db, "SELECT period, epoch, numbers, seed FROM draws ORDER BY period DESC LIMIT 1000");
    if (!select) {
        error = sqlite3_errmsg(m_db);
        return false;
    }
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(select.stmt)) == SQLITE_ROW)
        m_recent.push_back(readRow(select.stmt));
    if (step != SQLITE_DONE) {
        error = sqlite3_errmsg(m_db);
        return false;
    }
    if (!m_recent.empty())
        m_nextDueMs = m_recent.front().epoch * 1000 + m_intervalMs;
    return true;
}

bool Lottery::createHistory(std::size_t count, std::int64_t nowMs, std::string& error)
{
    std::lock_guard write(m_writeMutex);
    const std::int64_t newestSlot = nowMs - nowMs % m_intervalMs;
    // `count` must be at least 1, or `count - 1` wraps around. For example now 1000500 ms,
    // interval 60000 and count 3 give draws at 840, 900 and 960 seconds and next due 1020000.
    const std::int64_t firstSlot = newestSlot - static_cast<std::int64_t>(count - 1) * m_intervalMs;
    std::int64_t period = firstPeriodFor(firstSlot / 1000, m_utcOffset);
    std::vector<StoredDraw> draws;
    for (std::size_t i = 0; i < count; ++i)
        draws.push_back(StoredDraw{period++, (firstSlot + static_cast<std::int64_t>(i) * m_intervalMs) / 1000,
                                   randomDrawNumbers(), randomSeed()});
    if (!store(draws)) {
        error = sqlite3_errmsg(m_db);
        return false;
    }
    publish(draws);
    std::lock_guard lock(m_mutex);
    m_nextDueMs = newestSlot + m_intervalMs;
    return true;
}

bool Lottery::insert(const StoredDraw& draw)
{
    Statement statement(m_db, "INSERT INTO draws (period, epoch, numbers, seed) VALUES (?, ?, ?, ?)");
    if (!statement)
        return false;
    sqlite3_bind_int64(statement.stmt, 1, draw.period);
    sqlite3_bind_int64(statement.stmt, 2, draw.epoch);
    sqlite3_bind_text(statement.stmt, 3, draw.numbers.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(statement.stmt, 4, draw.seed);
    return sqlite3_step(statement.stmt) == SQLITE_DONE;
}

bool Lottery::store(const std::vector<StoredDraw>& draws)
{
    // IMMEDIATE takes the write lock at once (waiting up to the busy
    // time-out), so a held lock fails here rather than half-way.
    bool stored = sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    for (auto it = draws.begin(); stored && it != draws.end(); ++it)
        stored = insert(*it);
    stored = stored && sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (stored) {
        // The recovery is reported only on the first success after a failure.
        if (m_failing.exchange(false))
            std::cerr << "lanxing-service: the database takes writes again; stored draws up to "
                      << draws.back().period << std::endl;
        return true;
    }
    const std::string reason = sqlite3_errmsg(m_db);
    // A failed step or commit may leave the transaction open: end it, so
    // nothing of it is stored and the next attempt starts afresh.
    if (!sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    // The failure is reported only on the first of a run of failures. `m_mutex` is taken only to
    // read `m_recent`, keeping the lock order of write mutex, then `m_mutex`.
    if (!m_failing.exchange(true)) {
        std::lock_guard lock(m_mutex);
        std::cerr << "lanxing-service: cannot store draw " << draws.front().period << ": " << reason;
        if (!m_recent.empty())
            std::cerr << "; the newest draw stays " << m_recent.front().period;
        std::cerr << " until the database takes writes again" << std::endl;
    }
    return false;
}

void Lottery::publish(const std::vector<StoredDraw>& draws)
{
    std::lock_guard lock(m_mutex);
    // Draws arrive oldest first, and each is pushed to the front, so the newest ends up first; the
    // oldest beyond `kCached` are dropped.
    for (const StoredDraw& draw : draws) {
        m_recent.push_front(draw);
        if (m_recent.size() > kCached)
            m_recent.pop_back();
    }
}

std::size_t Lottery::drawDue(std::int64_t nowMs)
{
    std::lock_guard write(m_writeMutex);
    std::vector<StoredDraw> draws;
    std::int64_t slot = 0;
    {
        std::lock_guard lock(m_mutex);
        // After a long stop, skip ahead rather than draw thousands of slots.
        if (nowMs - m_nextDueMs > static_cast<std::int64_t>(kCached) * m_intervalMs)
            m_nextDueMs = nowMs - nowMs % m_intervalMs - static_cast<std::int64_t>(kCached - 1) * m_intervalMs;
        // Periods run on from the newest published draw, one a slot.
        std::int64_t period = m_recent.front().period;
        for (slot = m_nextDueMs; slot <= nowMs; slot += m_intervalMs)
            draws.push_back(StoredDraw{++period, slot / 1000, randomDrawNumbers(), randomSeed()});
    }
    // A failed store leaves `m_nextDueMs` unchanged, so the next call draws the same slots again,
    // with new numbers, together with any that fell due since.
    if (draws.empty() || !store(draws))
        return 0;
    publish(draws);
    std::lock_guard lock(m_mutex);
    m_nextDueMs = slot; // the slot after the last one drawn
    return draws.size();
}

std::optional<StoredDraw> Lottery::drawNow(std::int64_t nowMs)
{
    std::lock_guard write(m_writeMutex);
    const StoredDraw previous = newest();
    // The time is at least one second after the previous draw, so draw times keep rising even for
    // two draws within one second.
    const std::vector<StoredDraw> draws{StoredDraw{previous.period + 1, std::max(nowMs / 1000, previous.epoch + 1),
                                                   randomDrawNumbers(), randomSeed()}};
    if (!store(draws))
        return std::nullopt;
    publish(draws);
    std::lock_guard lock(m_mutex);
    // The next slot is one interval after the later of now and the draw's time. For example now
    // 5000400 ms after a draw at 5000 seconds gives this draw second 5001 and next due 5001000
    // plus the interval.
    m_nextDueMs = std::max(nowMs, draws.front().epoch * 1000) + m_intervalMs;
    return draws.front();
}

bool Lottery::storeFailing() const
{
    return m_failing.load();
}

StoredDraw Lottery::newest() const
{
    std::lock_guard lock(m_mutex);
    // Never empty once `open` has returned.
    return m_recent.front();
}

std::int64_t Lottery::nextDueMs() const
{
    std::lock_guard lock(m_mutex);
    return m_nextDueMs;
}

std::vector<StoredDraw> Lottery::newestDraws(std::size_t count) const
{
    std::lock_guard lock(m_mutex);
    count = std::min(count, m_recent.size());
    // `count` is clamped to the cache, so asking for more returns at most `kCached` draws.
    return std::vector<StoredDraw>(m_recent.begin(), m_recent.begin() + static_cast<std::ptrdiff_t>(count));
}

std::vector<StoredDraw> Lottery::drawsOn(int year, int month, int day) const
{
    std::vector<StoredDraw> draws;
    const std::optional<std::int64_t> from = serviceMidnight(year, month, day, m_utcOffset);
    // A date the zone cannot place gives an empty list.
    if (!from)
        return draws;
    // The zone is a fixed offset, so every day is 86400 seconds long.
    const std::int64_t to = *from + 86400;
    // The query reads the database, not the cache, so days older than the cached draws are still
    // found. Holding `m_mutex` keeps the newest published period fixed while rows are compared
    // with it.
    std::lock_guard lock(m_mutex);
    Statement select(m_db, "SELECT period, epoch, numbers, seed FROM draws WHERE epoch >= ? AND epoch < ?"
                           " ORDER BY period DESC");
    if (!select)
        return draws;
    sqlite3_bind_int64(select.stmt, 1, *from);
    sqlite3_bind_int64(select.stmt, 2, to);
    // Rows of a transaction still being written are not published yet.
    while (sqlite3_step(select.stmt) == SQLITE_ROW) {
        StoredDraw draw = readRow(select.stmt);
        if (draw.period <= m_recent.front().period)
            draws.push_back(std::move(draw));
    }
    return draws;
}

} // namespace lanxing::server
