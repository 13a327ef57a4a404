// SPDX-License-Identifier: MIT
// Splits a "newestdraw" payload and hands the draw to the forecast engine,
// as the draw watch and the plan manager do.
#include "engine/forecast_engine.h"
#include "service/draw_text.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace lanxing;
    static const char* const plans[] = {"冠军5胆1期", "前3名5*5*5注", "3号车位置", "冠军单双", "7号大小",
                                        "冠亚和值单双", "冠亚和值大小", "前5独胆"};
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    DrawPair pair;
    if (!drawPairFromPieces(splitNewestDraw(text), pair))
        return 0;
    ForecastEngine engine;
    for (const char* plan : plans)
        engine.adoptPlanByName(plan, plan, 2);
    for (int round = 0; round < 3; ++round)
        engine.processDraw(pair.current.period, pair.current.numbers, pair.current.seed ? pair.current.seed : 1);
    for (std::int32_t i = 1; i <= engine.entryCount(); ++i)
        engine.formatEntryAt(i);
    return 0;
}
