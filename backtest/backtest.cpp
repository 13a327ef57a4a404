// SPDX-License-Identifier: MIT
#include "backtest/backtest.h"

#include "backtest/history_file.h"
#include "common/cli_support.h"
#include "common/program_facts.h"
#include "engine/plan_manager.h"
#include "engine/plan_record.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

namespace lanxing {

namespace {

// Collects the plan text instead of showing it.
class TextPlanBox final : public PlanBox {
public:
    // Each call replaces the stored text, so text() returns only the latest text the plan manager
    // handed over, which runBacktest prints.
    void setText(const std::string& text) override { m_text = text; }
    // Nothing is displayed, so there is no caret to move and no event queue to drain; both calls
    // do nothing.
    void moveCaretToEnd() override {}
    void processPendingEvents() override {}
    const std::string& text() const { return m_text; }

private:
    std::string m_text;
};

// Exit status for a history file that cannot be read or holds no draws, and for a plan name that
// adopts no plan. Command-line errors and --help return cliParseExit's status instead.
constexpr int kBadInput = 2;

// Columns of a terminal a text takes: two for a wide (CJK) character.
std::size_t displayWidth(const std::string& text)
{
    std::size_t width = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The sequence length comes from the UTF-8 lead byte alone, and later bytes are skipped by
        // advancing i. For example, "中奖率" is 9 bytes with three leads of 0xE0 or above, so it
        // counts 3 characters and 6 columns.
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // The table's three-byte characters are CJK, two columns wide; σ is two bytes and one column.
        width += length >= 3 ? 2 : 1;
        i += length;
    }
    return width;
}

std::string padded(const std::string& text, std::size_t width, bool alignLeft)
{
    // A text already as wide as the column or wider gets no fill, so the subtraction cannot wrap.
    const std::size_t have = displayWidth(text);
    const std::string fill(have < width ? width - have : 0, ' ');
    // For example, "中" (2 columns) padded to 6 gets 4 spaces. It is left-aligned for the name
    // column and right-aligned for the numeric columns.
    return alignLeft ? text + fill : fill + text;
}

// One line per plan: aligned columns, or CSV (rates as fractions).
void printAllPlans(const std::vector<std::pair<std::string, PlanRecord>>& records, bool csv, std::ostream& out)
{
    // The CSV rows give rates and chance with 4 decimals and sigma with 2, with no column
    // alignment.
    if (csv) {
        out << "name,periods,hits,misses,rate,chance,sigma,longest_miss_run\n";
        for (const auto& [name, r] : records)
            out << name << ',' << r.periods << ',' << r.hits << ',' << r.misses << ',' << formatDecimal(r.rate, 4)
                << ',' << formatDecimal(r.chance, 4) << ',' << formatDecimal(r.sigma, 2) << ',' << r.longestMissRun
                << '\n';
        return;
    }
    // The header row is held in `rows` so its widths count too, and every row has the same 7
    // cells.
    std::vector<std::vector<std::string>> rows = {{"计划", "总计", "中", "中奖率", "随机中奖率", "偏离", "最长连挂"}};
    for (const auto& [name, r] : records)
        rows.push_back({name, std::to_string(r.periods), std::to_string(r.hits), formatPercent(r.rate),
                        formatPercent(r.chance), formatSigma(r.sigma), std::to_string(r.longestMissRun)});
    // Each column's width is the widest display width of any of its cells, header included.
    std::vector<std::size_t> widths(rows.front().size(), 0);
    for (const auto& row : rows)
        for (std::size_t c = 0; c < row.size(); ++c)
            widths[c] = std::max(widths[c], displayWidth(row[c]));
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t c = 0; c < row.size(); ++c)
            line += (c ? "  " : "") + padded(row[c], widths[c], c == 0);
        out << line << '\n';
    }
}

// What the command line asks for.
struct BacktestOptions {
    std::string historyPath;
    std::string planName = kDefaultPlanName;
    // 0 is accepted and is turned into the whole history's size after the file is read.
    std::size_t records = PlanManager::kDefaultReplayCount;
    std::int32_t periods = 3;
    // When empty, the replay uses the system tick source; when set, a fixed source with this value
    // is used instead.
    std::optional<std::uint32_t> tick;
    bool report = false;
    bool allPlans = false;
    bool csv = false;
};

// Reads the command line into `options`; for --help, or a command line that
// cannot be read, the exit status once the text has been printed.
std::optional<int> parseBacktestOptions(int argc, const char* const* argv, BacktestOptions& options,
                                        std::ostream& out, std::ostream& err)
{
    CLI::App app{"Replays stored draws through a forecast plan and prints the plan text (UTF-8, CR LF "
                 "line ends, as the plan box shows it, followed by one line break), or the plan's record "
                 "against chance.",
                 "lanxing-backtest"};
    app.formatter(std::make_shared<PlainFormatter>());
    // The same command line means the same on every system: an argument
    // beginning with "/" is a path, not a Windows-style option.
    app.allow_windows_style_options(false);
    app.add_option("history", options.historyPath,
                   "Draw history file: one draw a line, newest first, fields tag|+|period|+|drawTime|+|numbers|+|seed")
        ->required();
    // The option object is kept so that --all-plans can exclude it.
    auto* planOption =
        app.add_option("-p,--plan", options.planName, "Plan name, e.g. 冠军5胆1期, 前3名5*5*5注, 冠军单双")
            ->capture_default_str();
    app.add_option("-n,--records", options.records, "How many of the newest records to replay (0: the whole file)")
        ->check(CLI::NonNegativeNumber)
        ->capture_default_str();
    app.add_option("-f,--periods", options.periods,
                   "Formula period count: periods each forecast stays open (1 to 1000)")
        ->check(CLI::Range(1, 1000))
        ->capture_default_str();
    app.add_option("-t,--tick", options.tick,
                   "Integer used in place of the millisecond tick count for the newest, live draw "
                   "(makes the output reproducible; 0 leaves the newest draw unapplied)");
    auto* reportFlag = app.add_flag("--report", options.report,
                                    "Print the plan's record against chance (one line) instead of the plan text");
    auto* allFlag = app.add_flag("--all-plans", options.allPlans,
                                 "Report every plan form of the name table, one line each, as an aligned table");
    // --all-plans cannot be combined with -p/--plan or --report. CLI11 rejects such a command line
    // during parse.
    allFlag->excludes(planOption)->excludes(reportFlag);
    // --csv without --all-plans is a parse error.
    app.add_flag("--csv", options.csv,
                 "With --all-plans: CSV instead of the table (header name,periods,hits,misses,rate,chance,sigma,"
                 "longest_miss_run; rates as fractions)")
        ->needs(allFlag);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // --help also arrives here as a ParseError, so printing help and rejecting bad input share
        // one path to an exit status.
        return cliParseExit(app, e, out, err);
    }
    // Nullopt tells runBacktest to go on with the filled-in options.
    return std::nullopt;
}

// The history file's draws, newest first; nothing, with a line on `err`,
// when it cannot be read or holds none.
std::optional<DrawHistory> readHistoryFile(const std::string& path, std::ostream& err)
{
    // The path is read as UTF-8. Binary mode leaves CR bytes in the lines, and readDrawHistory
    // strips them itself.
    std::ifstream file(std::filesystem::u8path(path), std::ios::binary);
    if (!file) {
        err << "lanxing-backtest: cannot open " << path << '\n';
        return std::nullopt;
    }
    DrawHistory history;
    std::string error;
    if (!readDrawHistory(file, history, error)) {
        err << "lanxing-backtest: " << path << ": " << error << '\n';
        return std::nullopt;
    }
    // A file of only empty lines reads without error, but it gives no draws to replay, so it is
    // rejected here.
    if (history.empty()) {
        err << "lanxing-backtest: " << path << ": no draws\n";
        return std::nullopt;
    }
    return history;
}

} // namespace

int runBacktest(int argc, const char* const* argv, std::ostream& out, std::ostream& err)
{
    BacktestOptions options;
    if (const std::optional<int> status = parseBacktestOptions(argc, argv, options, out, err))
        return *status;
    const std::optional<DrawHistory> read = readHistoryFile(options.historyPath, err);
    if (!read)
        return kBadInput;
    const DrawHistory& history = *read;
    // For example, -n 0 on a 500-draw file replays all 500 draws.
    const std::size_t records = options.records == 0 ? history.size() : options.records;

    SystemTickSource systemTicks;
    // The fixed source is built even without --tick, and value_or(0) only gives it a value then.
    // Both sources outlive `replay`, which uses `ticks` by reference.
    FixedTickSource fixedTicks(options.tick.value_or(0));
    TickSource& ticks = options.tick ? static_cast<TickSource&>(fixedTicks) : systemTicks;

    // Replays the history through one plan; `box` (when given) receives the
    // plan text. Nullopt when the name adopts no plan.
    auto replay = [&](const std::string& name, PlanBox* box) -> std::optional<PlanRecord> {
        // A fresh engine for each call, so the plans of --all-plans share no state with one
        // another.
        ForecastEngine engine;
        // A name the engine does not know ends the replay before any manager exists.
        if (!engine.adoptPlanByName(name, name, options.periods))
            return std::nullopt;
        engine.setHistoryCap(0);
        engine.setResetOnMisses(false);
        PlanManager manager(engine, ticks, history, options.periods);
        // The plan shown is the entry the name adopted (前5独胆 names its entry itself).
        if (box)
            manager.bind(*box, engine.entryTitleAt(engine.entryCount()));
        manager.setReplayCount(records);
        manager.setFormulaPeriods(options.periods);
        // The record is read only after the replay count and formula periods have been set, and it
        // comes from the engine's last entry.
        return recordOf(engine.entries().back());
    };

    if (options.allPlans) {
        std::vector<std::pair<std::string, PlanRecord>> all;
        // Names that adopt no plan are skipped without any message, unlike the single-plan path,
        // which reports them and exits with kBadInput.
        for (const char* name : kPlanNameTable) {
            std::optional<PlanRecord> record = replay(name, nullptr);
            if (record)
                all.emplace_back(name, std::move(*record));
        }
        printAllPlans(all, options.csv, out);
        out.flush();
        return 0;
    }

    TextPlanBox box;
    // With --report no box is bound, so no plan text is collected.
    const std::optional<PlanRecord> record = replay(options.planName, options.report ? nullptr : &box);
    if (!record) {
        err << "lanxing-backtest: unknown plan name: " << options.planName << '\n';
        return kBadInput;
    }
    if (options.report)
        out << options.planName << ' ' << recordLine(*record) << '\n';
    else
        out << box.text() << "\r\n";
    out.flush();
    return 0;
}

} // namespace lanxing
