// SPDX-License-Identifier: MIT
#include "app/shell/draw_catch_up.h"

#include "common/draw_check.h"
#include "service/draw_text.h"

#include <algorithm>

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

DrawHistory realDrawsFromTable(const DrawTable& table, std::size_t count, std::vector<DrawRecord>& rejected)
{
    DrawHistory draws;
    for (const std::vector<std::string>& row : table) {
        if (draws.size() >= count)
            break;
        DrawRecord record;
        if (!drawRecordFromRow(row, record))
            continue;
        if (isRealDraw(record))
            draws.push_back(std::move(record));
        else
            rejected.push_back(std::move(record));
    }
    return draws;
}

std::optional<std::vector<DrawRecord>> gapDraws(std::int64_t held, const DrawRecord& arrived, const DrawTable& newest,
                                                std::size_t requested, std::vector<DrawRecord>& rejected)
{
    const std::int64_t arrivedPeriod = periodNumber(arrived.period).value_or(held);
    bool reachesHeld = false;
    std::vector<DrawRecord> missing;
    for (const std::vector<std::string>& row : newest) {
        DrawRecord record;
        if (!drawRecordFromRow(row, record))
            continue;
        const std::optional<std::int64_t> period = periodNumber(record.period);
        if (period && *period <= held) {
            reachesHeld = true;
            continue;
        }
        if (!period || *period >= arrivedPeriod)
            continue;
        if (isDrawOrder(record.numbers))
            missing.push_back(std::move(record));
        else
            rejected.push_back(std::move(record));
    }
    if (!reachesHeld && newest.size() >= requested)
        return std::nullopt;
    std::sort(missing.begin(), missing.end(), [](const DrawRecord& a, const DrawRecord& b) {
        return *periodNumber(a.period) < *periodNumber(b.period);
    });
    missing.erase(std::unique(missing.begin(), missing.end(),
                              [](const DrawRecord& a, const DrawRecord& b) { return a.period == b.period; }),
                  missing.end());
    if (isRealDraw(arrived))
        missing.push_back(arrived);
    else
        rejected.push_back(arrived);
    return missing;
}

} // namespace lanxing
