// SPDX-License-Identifier: MIT
// Replay speed of the default plan and the cost of building the plan text.
#include "common/draw_check.h"
#include "engine/plan_manager.h"
#include "tests/support/draw_fixtures.h"

#include <benchmark/benchmark.h>

namespace lanxing {
namespace {

ForecastEngine defaultPlanEngine(std::int32_t periods)
{
    ForecastEngine engine;
    engine.adoptPlanByName("冠军5胆1期", "冠军5胆1期", periods);
    engine.setHistoryCap(0);
    engine.setResetOnMisses(false);
    return engine;
}

// Replays `draws` (newest first) oldest first through a fresh default plan in
// every iteration, `apply` handing one draw to the engine.
template <typename Draws, typename Apply>
void replayOldestFirst(benchmark::State& state, const Draws& draws, Apply apply)
{
    for (auto _ : state) {
        ForecastEngine engine = defaultPlanEngine(3);
        for (auto it = draws.rbegin(); it != draws.rend(); ++it)
            apply(engine, *it);
        benchmark::DoNotOptimize(engine.entries().front().items.size());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(draws.size()));
}

// Draws per second through the default plan, oldest first, as a rebuild replays them.
void BM_ReplayHistory(benchmark::State& state)
{
    const DrawHistory history = testing::makeHistory(static_cast<std::size_t>(state.range(0)));
    replayOldestFirst(state, history, [](ForecastEngine& engine, const DrawRecord& draw) {
        engine.processDraw(draw.period, draw.numbers, draw.seed);
    });
}
BENCHMARK(BM_ReplayHistory)->Arg(50)->Arg(100000)->Unit(benchmark::kMillisecond);

// The same for draws already read (as the service holds them): nothing is
// parsed during the replay.
void BM_ReplayDraws(benchmark::State& state)
{
    std::vector<Draw> draws;
    for (const DrawRecord& record : testing::makeHistory(static_cast<std::size_t>(state.range(0))))
        draws.push_back(*readDraw(record));
    replayOldestFirst(state, draws, [](ForecastEngine& engine, const Draw& draw) {
        engine.processDraw(draw.period, draw.numbers, draw.seed);
    });
}
BENCHMARK(BM_ReplayDraws)->Arg(100000)->Unit(benchmark::kMillisecond);

// The plan box text (plan lines, statistics, risk notice) for N items.
void BM_PlanText(benchmark::State& state)
{
    const auto count = static_cast<std::size_t>(state.range(0));
    ForecastEngine engine = defaultPlanEngine(1);
    const DrawHistory history = testing::makeHistory(count);
    for (auto it = history.rbegin(); it != history.rend(); ++it)
        engine.processDraw(it->period, it->numbers, it->seed);
    const PlanEntry& entry = engine.entries().front();
    for (auto _ : state) {
        std::string text = PlanManager::planText(engine.formatPlan("冠军5胆1期"), entry);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetComplexityN(static_cast<std::int64_t>(entry.items.size()));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(entry.items.size()));
}
BENCHMARK(BM_PlanText)->RangeMultiplier(10)->Range(100, 100000)->Complexity(benchmark::oN);


} // namespace
} // namespace lanxing

BENCHMARK_MAIN();
