// SPDX-License-Identifier: MIT
#include "backtest/backtest.h"

#include "backtest/history_file.h"
#include "common/program_facts.h"
#include "engine/plan_manager.h"

#include <CLI/CLI.hpp>

#include <fstream>
#include <optional>

namespace lanxing {

namespace {

// Collects the plan text instead of showing it.
class TextPlanBox final : public PlanBox {
public:
    void setText(const std::string& text) override { m_text = text; }
    void moveCaretToEnd() override {}
    void processPendingEvents() override {}
    const std::string& text() const { return m_text; }

private:
    std::string m_text;
};

constexpr int kBadInput = 2;

} // namespace

int runBacktest(int argc, const char* const* argv, std::ostream& out, std::ostream& err)
{
    std::string historyPath;
    std::string planName = kDefaultPlanName;
    std::size_t records = PlanManager::kDefaultReplayCount;
    std::int32_t periods = 3;
    std::optional<std::uint32_t> tick;

    CLI::App app{"Replays stored draws through a forecast plan and prints the plan text (UTF-8, CR LF "
                 "line ends, as the plan box shows it, followed by one line break).",
                 "lanxing-backtest"};
    app.add_option("history", historyPath,
                   "Draw history file: one draw a line, newest first, fields tag|+|period|+|drawTime|+|numbers|+|seed")
        ->required();
    app.add_option("-p,--plan", planName, "Plan name, e.g. 冠军5胆1期, 前3名5*5*5注, 冠军单双")
        ->capture_default_str();
    app.add_option("-n,--records", records, "How many of the newest records to replay")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    app.add_option("-f,--periods", periods, "Formula period count: periods each forecast stays open")
        ->check(CLI::Range(1, 1000))
        ->capture_default_str();
    app.add_option("-t,--tick", tick,
                   "Integer used in place of the millisecond tick count for the newest, live draw "
                   "(makes the output reproducible; 0 leaves the newest draw unapplied)");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        out << app.help();
        return 0;
    } catch (const CLI::ParseError& e) {
        err << "lanxing-backtest: " << e.what() << '\n';
        return kBadInput;
    }

    std::ifstream file(historyPath, std::ios::binary);
    if (!file) {
        err << "lanxing-backtest: cannot open " << historyPath << '\n';
        return kBadInput;
    }
    DrawHistory history;
    std::string error;
    if (!readDrawHistory(file, history, error)) {
        err << "lanxing-backtest: " << historyPath << ": " << error << '\n';
        return kBadInput;
    }
    if (history.empty()) {
        err << "lanxing-backtest: " << historyPath << ": no draws\n";
        return kBadInput;
    }

    ForecastEngine engine;
    if (!engine.adoptPlanByName(planName, planName, periods)) {
        err << "lanxing-backtest: unknown plan name: " << planName << '\n';
        return kBadInput;
    }
    engine.setHistoryCap(0);
    engine.setResetOnMisses(false);

    SystemTickSource systemTicks;
    FixedTickSource fixedTicks(tick.value_or(0));
    TickSource& ticks = tick ? static_cast<TickSource&>(fixedTicks) : systemTicks;

    TextPlanBox box;
    PlanManager manager(engine, ticks, history, periods);
    // The plan shown is the entry the name adopted (前5独胆 names its entry itself).
    manager.bind(box, engine.entryTitleAt(engine.entryCount()));
    manager.setReplayCount(records);
    manager.setFormulaPeriods(periods);

    out << box.text() << "\r\n";
    out.flush();
    return 0;
}

} // namespace lanxing
