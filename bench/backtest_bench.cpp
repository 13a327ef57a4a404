// SPDX-License-Identifier: MIT
// The backtest's report over every plan form for a long history: 100,000
// draws read from a file and replayed through all ten plans, with each
// forecast's exact chance (goal: well under 2 s).
#include "backtest/backtest.h"
#include "tests/support/draw_fixtures.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace lanxing {
namespace {

namespace fs = std::filesystem;

// A history file of `count` draws, written once per run.
fs::path historyFile(std::size_t count)
{
    const fs::path path = fs::temp_directory_path() / ("lanxing-backtest-bench-" + std::to_string(count) + ".txt");
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const DrawRecord& r : testing::makeHistory(count))
        out << r.tag << "|+|" << r.period << "|+|" << r.drawTime << "|+|" << r.numbers << "|+|" << r.seed << '\n';
    return path;
}

void BM_AllPlansReport(benchmark::State& state)
{
    const fs::path path = historyFile(static_cast<std::size_t>(state.range(0)));
    const std::string file = path.string();
    const char* argv[] = {"lanxing-backtest", file.c_str(), "--all-plans", "--records", "0", "--tick", "1"};
    for (auto _ : state) {
        std::ostringstream out, err;
        if (runBacktest(static_cast<int>(std::size(argv)), argv, out, err) != 0)
            state.SkipWithError(err.str().c_str());
        benchmark::DoNotOptimize(out.str().size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    fs::remove(path);
}
BENCHMARK(BM_AllPlansReport)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace lanxing

BENCHMARK_MAIN();
