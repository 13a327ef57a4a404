// SPDX-License-Identifier: MIT
#include "app/shell/draw_catch_up.h"

#include "common/draw_check.h"
#include "service/draw_text.h"

#include <algorithm>
#include <unordered_set>

namespace lanxing {

Arrival classifyArrival(std::optional<std::int64_t> held, std::int64_t arrived)
{
    if (!held)
        return Arrival::Next;
    if (arrived == *held)
        return Arrival::Known;
    if (arrived < *held)
        return Arrival::Behind;
    return arrived - *held == 1 ? Arrival::Next : Arrival::Gap;
}

DrawHistory realDrawsFromTable(const DrawTable& table, std::size_t requested, std::vector<DrawRecord>& rejected)
{
    const std::size_t rows = std::min(table.size(), requested);
    DrawHistory draws;
    draws.reserve(rows);
    std::unordered_set<std::int64_t> seen;
    for (std::size_t i = 0; i < rows; ++i) {
        DrawRecord record;
        if (!drawRecordFromRow(table[i], record))
            continue;
        const std::optional<std::int64_t> period = periodNumber(record.period);
        if (period && !seen.insert(*period).second)
            continue;
        if (period && isDrawOrder(record.numbers))
            draws.push_back(std::move(record));
        else
            rejected.push_back(std::move(record));
    }
    // Periods are canonical, so their numbers order them; no two are equal.
    std::sort(draws.begin(), draws.end(), [](const DrawRecord& a, const DrawRecord& b) {
        return *periodNumber(a.period) > *periodNumber(b.period);
    });
    return draws;
}

std::optional<std::vector<DrawRecord>> gapDraws(std::int64_t held, const DrawRecord& arrived, const DrawTable& newest,
                                                std::size_t requested, std::vector<DrawRecord>& rejected)
{
    const std::int64_t arrivedPeriod = periodNumber(arrived.period).value_or(held);
    const auto between = [&](const DrawRecord& draw) {
        const std::optional<std::int64_t> period = periodNumber(draw.period);
        return period && *period > held && *period < arrivedPeriod;
    };
    const auto reaches = [held](const DrawRecord& draw) {
        const std::optional<std::int64_t> period = periodNumber(draw.period);
        return period && *period <= held;
    };
    std::vector<DrawRecord> notReal;
    const DrawHistory draws = realDrawsFromTable(newest, requested, notReal);
    const bool reachesHeld = std::any_of(draws.begin(), draws.end(), reaches)
        || std::any_of(notReal.begin(), notReal.end(), reaches);
    if (!reachesHeld && std::min(newest.size(), requested) >= requested)
        return std::nullopt;
    for (DrawRecord& draw : notReal) {
        if (!periodNumber(draw.period) || between(draw))
            rejected.push_back(std::move(draw));
    }
    std::vector<DrawRecord> missing;
    for (auto it = draws.rbegin(); it != draws.rend(); ++it) {
        if (between(*it))
            missing.push_back(*it);
    }
    if (isRealDraw(arrived))
        missing.push_back(arrived);
    else
        rejected.push_back(arrived);
    return missing;
}

} // namespace lanxing
