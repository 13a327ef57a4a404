// SPDX-License-Identifier: MIT
#include "app/shell/draw_catch_up.h"

#include "common/draw_check.h"
#include "service/draw_text.h"

#include <algorithm>
#include <unordered_set>

namespace lanxing {

// Example with 100 held: 100 is Known, 99 Behind, 101 Next and 103 Gap. With nothing held, any
// period is Next.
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

namespace {

// The real draws of the rows, newest first, each read once; see realDrawsFromTable.
std::vector<Draw> readRealDraws(const DrawTable& table, std::size_t requested, std::vector<DrawRecord>& rejected)
{
    const std::size_t rows = std::min(table.size(), requested);
    std::vector<Draw> draws;
    draws.reserve(rows);
    std::unordered_set<std::int64_t> seen;
    for (std::size_t i = 0; i < rows; ++i) {
        DrawRecord record;
        if (!drawRecordFromRow(table[i], record))
            continue;
        std::optional<Draw> draw = readDraw(record);
        // A row that fails the check still claims its period, so a later row of that period is
        // skipped even when that row is real.
        const std::optional<std::int64_t> period = draw ? draw->period : periodNumber(record.period);
        if (period && !seen.insert(*period).second)
            continue;
        if (draw)
            draws.push_back(std::move(*draw));
        else
            rejected.push_back(std::move(record));
    }
    // Rows from the service may come in any order; sorting by period gives newest first.
    std::sort(draws.begin(), draws.end(), [](const Draw& a, const Draw& b) { return a.period > b.period; });
    return draws;
}

} // namespace

DrawHistory realDrawsFromTable(const DrawTable& table, std::size_t requested, std::vector<DrawRecord>& rejected)
{
    DrawHistory history;
    for (const Draw& draw : readRealDraws(table, requested, rejected))
        history.push_back(draw.record());
    return history;
}

std::optional<std::vector<DrawRecord>> gapDraws(std::int64_t held, const DrawRecord& arrived, const DrawTable& newest,
                                                std::size_t requested, std::vector<DrawRecord>& rejected)
{
    // An unreadable arrived period counts as `held`, so no period falls between the two and only
    // `arrived` itself is considered.
    const std::int64_t arrivedPeriod = periodNumber(arrived.period).value_or(held);
    const auto between = [&](std::int64_t period) { return period > held && period < arrivedPeriod; };
    std::vector<DrawRecord> notReal;
    const std::vector<Draw> draws = readRealDraws(newest, requested, notReal);
    std::vector<std::optional<std::int64_t>> notRealPeriods;
    for (const DrawRecord& draw : notReal)
        notRealPeriods.push_back(periodNumber(draw.period));
    // Any row at or below `held`, real or not, shows that the answer reaches back over the whole
    // gap.
    const bool reachesHeld
        = std::any_of(draws.begin(), draws.end(), [held](const Draw& draw) { return draw.period <= held; })
        || std::any_of(notRealPeriods.begin(), notRealPeriods.end(),
                       [held](const std::optional<std::int64_t>& period) { return period && *period <= held; });
    // Example: 50 requested, and all 50 rows are above `held`, so the caller must reload instead.
    // An answer shorter than the request already holds all the service has, so it is used as it
    // is.
    if (!reachesHeld && std::min(newest.size(), requested) >= requested)
        return std::nullopt;
    // Rejected rows outside the gap are not reported; rows with no readable period always are.
    for (std::size_t i = 0; i < notReal.size(); ++i) {
        if (!notRealPeriods[i] || between(*notRealPeriods[i]))
            rejected.push_back(std::move(notReal[i]));
    }
    std::vector<DrawRecord> missing;
    // Walking the newest-first list backwards gives the oldest first, the order in which draws are
    // applied.
    for (auto it = draws.rbegin(); it != draws.rend(); ++it) {
        if (between(it->period))
            missing.push_back(it->record());
    }
    // `arrived` always comes last. When it is not real it is reported, and the list may then be
    // empty.
    if (isRealDraw(arrived))
        missing.push_back(arrived);
    else
        rejected.push_back(arrived);
    return missing;
}

} // namespace lanxing
