// SPDX-License-Identifier: MIT
// Start-up and one catch-up against a service whose answers come from the
// input: the recent-draws answer at start, the newest draw, then the answer
// the catch-up gets and the newest draw after it. Whatever the service sends
// (rows out of order, holes, duplicates, odd period texts, more rows than
// asked for), no forecast may be judged by a draw outside its own periods,
// no draw may close two forecasts, and the history stays in period order
// with every period once.
//
// Input: one byte (the formula period count), then four parts separated by
// zero bytes: start-up table payload, newest draw ("| |" pieces), catch-up
// table payload, newest draw after it.
#include "app/shell/application.h"
#include "common/draw_check.h"
#include "service/draw_text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace lanxing;

class SilentView final : public MainWindowView {
public:
    void setCountdownText(const std::string&) override {}
    void addHistoryRowAtTop(const std::string&, const std::string&) override {}
    void showCurrentDraw(const std::string&, const std::string&) override {}
    void setCountdownTimerStopped(bool) override {}
    std::int32_t readFormulaPeriods() override { return periods; }
    void selectFormulaPeriods(std::int32_t) override {}
    void setCaption(const std::string&) override {}
    void clearHistoryRows() override {}
    void setStartupPageAddress(const std::string&) override {}
    void showMessage(const std::string&) override {}
    void showNotice(const std::string&) override {}
    void processPendingEvents() override {}
    void showWindow() override {}
    void setServiceStatus(ServiceStatus) override {}
    std::int32_t periods = 3;
};

class SilentSplash final : public SplashController {
public:
    bool show(const std::string&) override { return true; }
    bool close() override { return true; }
    void setMessage(const std::string&) override {}
};

class SilentBox final : public PlanBox {
public:
    void setText(const std::string&) override {}
    void moveCaretToEnd() override {}
    void processPendingEvents() override {}
};

class FixedClock final : public Clock {
public:
    std::int64_t nowUtcSeconds() override { return now; }
    std::int64_t now = 2000000000; // after any date-time the input can name in range
};

// Answers from the input's parts; the tables in turn, the newest draw as set.
class InputService final : public DrawService {
public:
    bool init(const std::string&, std::int32_t) override { return true; }
    void setInitAttemptObserver(std::function<void(int)>) override {}
    StartupData copyStartupData() override { return {}; }
    std::string newestPeriod() override { return pieces.size() > 1 ? pieces[1] : std::string(); }
    bool newestDraw(std::vector<std::string>& out) override
    {
        out = pieces;
        return !out.empty();
    }
    bool selectDraw(std::int32_t, DrawTable& table) override
    {
        if (tables.empty())
            return false;
        table = tables.front();
        tables.erase(tables.begin());
        return true;
    }
    std::string lastError() override { return {}; }
    bool lastCallAnswered() override { return true; }
    std::vector<DrawTable> tables;
    std::vector<std::string> pieces;
};

void requireSoundPlan(const ForecastEngine& engine, const DrawHistory& history)
{
    std::set<std::int64_t> closers;
    for (const PlanEntry& entry : engine.entries()) {
        for (const ForecastItem& item : entry.items) {
            if (item.status == ItemStatus::Open)
                continue;
            const std::optional<std::int64_t> judged = periodNumber(item.checkedPeriod);
            const std::optional<std::int64_t> start = periodNumber(item.startPeriod);
            const std::optional<std::int64_t> end = periodNumber(item.endPeriod);
            if (!judged || !start || !end || *judged < *start || *judged > *end)
                std::abort(); // judged outside its periods
            if (!closers.insert(*judged).second)
                std::abort(); // one draw closed two forecasts
        }
    }
    for (std::size_t i = 1; i < history.size(); ++i) {
        if (*periodNumber(history[i].period) >= *periodNumber(history[i - 1].period))
            std::abort(); // out of order or twice
    }
}

std::vector<std::string_view> parts(std::string_view input)
{
    std::vector<std::string_view> pieces;
    std::size_t begin = 0;
    for (std::size_t zero; (zero = input.find('\0', begin)) != std::string_view::npos; begin = zero + 1)
        pieces.push_back(input.substr(begin, zero - begin));
    pieces.push_back(input.substr(begin));
    return pieces;
}

DrawTable tableOf(std::string_view payload)
{
    DrawTable table;
    parseDrawTable(payload, table);
    return table;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    std::vector<std::string_view> input = parts(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    input.resize(4);
    SilentView view;
    view.periods = 1 + data[0] % 3;
    SilentBox box;
    SilentSplash splash;
    InputService service;
    service.tables = {tableOf(input[0]), tableOf(input[2])};
    service.pieces = splitNewestDraw(input[1]);
    FixedClock clock;
    FixedTickSource ticks(77);
    // No settings file is read or written: the folder does not exist.
    Application app(view, box, splash, service, clock, ticks, AppSettings("/nonexistent/lanxing-fuzz"),
                    Endpoints{"http://127.0.0.1:1/appinit.php", "http://127.0.0.1:1/"});
    if (!app.start())
        return 0;
    requireSoundPlan(app.engine(), app.state().history);
    service.pieces = splitNewestDraw(input[3]);
    clock.now = 300000000000; // past any next-draw time the input can name
    for (int tick = 0; tick < 3; ++tick)
        app.onTimerTick();
    requireSoundPlan(app.engine(), app.state().history);
    return 0;
}
