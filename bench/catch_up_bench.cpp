// SPDX-License-Identifier: MIT
// What a sloppy or flooding data service does to the plan, through the
// terminal front end against a scripted service:
//   - a start-up answer of 50 rows out of order, with holes and duplicates:
//     closed plan lines, those judged outside their periods, and those closed
//     by a draw that closed another line too (both must be 0);
//   - a catch-up from 3,000 and 10,000 draws behind with an answer of every
//     row: bytes printed to the terminal and CPU time of the tick.
#include "app/console/console_front_end.h"
#include "app/shell/application.h"
#include "common/draw_check.h"
#include "tests/support/draw_fixtures.h"

#include <cstdio>
#include <ctime>
#include <set>
#include <sstream>

namespace {

using namespace lanxing;
using namespace lanxing::testing;

// A draw service answered entirely from the public fields. selectDraw returns the whole `table`
// for every argument, and newestDraw returns `pieces`.
class AnswerService final : public DrawService {
public:
    bool init(const std::string&, std::int32_t) override { return true; }
    void setInitAttemptObserver(std::function<void(int)>) override {}
    StartupData copyStartupData() override { return {}; }
    // The newest period is taken from index 1 of `pieces`, as setNewest fills it. Before any
    // setNewest it is empty.
    std::string newestPeriod() override { return pieces.size() > 1 ? pieces[1] : std::string(); }
    bool newestDraw(std::vector<std::string>& out) override
    {
        out = pieces;
        return true;
    }
    bool selectDraw(std::int32_t, DrawTable& out) override
    {
        out = table;
        return true;
    }
    std::string lastError() override { return {}; }
    bool lastCallAnswered() override { return true; }

    void setNewest(const DrawRecord& draw)
    {
        pieces = {"1", draw.period, draw.drawTime, draw.numbers, "77", "1", "x", "2000-01-01 00:00:00"};
    }
    std::vector<std::string> pieces;
    DrawTable table;
};

// Time moves only when the bench changes `now`.
class StepClock final : public Clock {
public:
    std::int64_t nowUtcSeconds() override { return now; }
    std::int64_t now = 1765600000;
};

std::vector<std::string> rowOf(const DrawRecord& r)
{
    return {r.tag, r.period, r.drawTime, r.numbers, std::to_string(r.seed)};
}

void sloppyStartUp()
{
    // 58 draws, 8 of them left out, reordered, and 6 answered again with other numbers.
    const DrawHistory all = makeHistory(58, 20261213058, 3);
    DrawHistory kept;
    // Indexes with i % 7 == 3 (3, 10, …, 52) are dropped: 8 of the 58, leaving 50, of which resize
    // keeps the first 44.
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (i % 7 != 3)
            kept.push_back(all[i]);
    }
    kept.resize(44);
    AnswerService service;
    // 7 and 44 share no factor, so (i * 7) % 44 visits every kept draw once in shuffled order:
    // rows 0, 7, 14, … 37, then 0 + 44 wraps to 0 only at i = 44.
    for (std::size_t i = 0; i < kept.size(); ++i)
        service.table.push_back(rowOf(kept[(i * 7) % kept.size()]));
    // Six repeats of kept[0], kept[3], … kept[15] follow, with reversed numbers, which brings the
    // table to 50 rows.
    for (std::size_t i = 0; i < 6; ++i) {
        DrawRecord again = kept[i * 3];
        again.numbers = "10,09,08,07,06,05,04,03,02,01";
        service.table.push_back(rowOf(again));
    }
    service.setNewest(kept.front());
    std::ostringstream out, err;
    ConsoleView view(out, err, true);
    ConsolePlanBox box(out, view, true);
    ConsoleSplash splash(err, true);
    StepClock clock;
    FixedTickSource ticks(5);
    Application app(view, box, splash, service, clock, ticks, AppSettings("/nonexistent-lanxing-bench"),
                    Endpoints{"http://a/", "http://b/"});
    app.start();
    int closed = 0, outside = 0, twice = 0;
    std::set<std::string> closers;
    // Open items are not counted. A closed one counts as outside if its checked period falls
    // before its start or after its end. insert returning false means another closed item already
    // names the same checked period.
    for (const ForecastItem& item : app.engine().entries().front().items) {
        if (item.status == ItemStatus::Open)
            continue;
        ++closed;
        const std::int64_t judged = *periodNumber(item.checkedPeriod);
        outside += judged < *periodNumber(item.startPeriod) || judged > *periodNumber(item.endPeriod);
        twice += !closers.insert(item.checkedPeriod).second;
    }
    std::printf("sloppy start-up answer (%zu rows): %d closed lines, %d judged outside their periods, "
                "%d closed by a draw that closed another (both must be 0)\n",
                service.table.size(), closed, outside, twice);
}

void floodedCatchUp(std::int64_t behind)
{
    AnswerService service;
    for (const DrawRecord& draw : makeHistory(50))
        service.table.push_back(rowOf(draw));
    service.setNewest(makeHistory(1).front());
    std::ostringstream out, err;
    ConsoleView view(out, err, false);
    ConsolePlanBox box(out, view, false);
    ConsoleSplash splash(err, false);
    StepClock clock;
    FixedTickSource ticks(5);
    Application app(view, box, splash, service, clock, ticks, AppSettings("/nonexistent-lanxing-bench"),
                    Endpoints{"http://a/", "http://b/"});
    app.setRecordView(box);
    app.start();
    // The bytes printed during start-up are subtracted later, so only the catch-up's output is
    // reported.
    const std::size_t before = out.str().size();
    // The new answer is `behind` draws longer than the 50-row start-up table.
    const DrawHistory far = makeHistory(static_cast<std::size_t>(behind) + 50, 20261213050 + behind, 4);
    service.table.clear();
    for (const DrawRecord& draw : far)
        service.table.push_back(rowOf(draw));
    service.setNewest(far.front());
    // An hour passes on the clock between start-up and the ticks.
    clock.now += 3600;
    // std::clock measures the process's CPU time, not wall time, over the three ticks.
    const std::clock_t cpu = std::clock();
    for (int tick = 0; tick < 3; ++tick)
        app.onTimerTick();
    const double ms = 1000.0 * static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC;
    std::printf("%lld draws behind, an answer of %zu rows: %zu bytes printed, %.1f ms CPU, %zu draws held\n",
                static_cast<long long>(behind), service.table.size(), out.str().size() - before, ms,
                app.state().history.size());
}

} // namespace

int main()
{
    sloppyStartUp();
    floodedCatchUp(3000);
    floodedCatchUp(10000);
    return 0;
}
