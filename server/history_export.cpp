// SPDX-License-Identifier: MIT
#include "server/history_export.h"

#include "common/draw_line.h"
#include "common/service_time.h"
#include "server/lottery.h"

#include <algorithm>
#include <string>
#include <vector>

namespace lanxing::server {

bool writeSimulatedHistory(std::ostream& out, std::size_t count, std::int64_t now, std::int64_t interval,
                           std::int64_t utcOffset)
{
    // A zero or negative interval becomes 1 second, so the modulo below never divides by zero.
    interval = std::max<std::int64_t>(interval, 1);
    // The newest slot is `now` rounded down to a multiple of the interval, for example now 1000
    // and interval 60 give 960; a `now` already on a boundary is its own slot.
    const std::int64_t newestSlot = now - now % interval;
    const auto span = static_cast<std::int64_t>(count > 0 ? count - 1 : 0);
    // Count 3 with the values above gives span 2 and a first draw at 840, so the draws fall at
    // 840, 900 and 960; count 0 writes nothing.
    const std::int64_t firstEpoch = newestSlot - span * interval;
    // The first period is the first draw's date number times 1000 plus 1; later periods add one a
    // draw, even past the end of that day.
    const std::int64_t firstPeriod = serviceDateNumber(firstEpoch, utcOffset) * 1000 + 1;

    // Made oldest first, as they would have been drawn, and written newest first.
    std::vector<StoredDraw> draws;
    draws.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto offset = static_cast<std::int64_t>(i);
        draws.push_back(StoredDraw{firstPeriod + offset, firstEpoch + offset * interval, randomDrawNumbers(),
                                   randomSeed()});
    }
    std::string line;
    // Reverse iteration writes the newest draw first.
    for (auto it = draws.rbegin(); it != draws.rend(); ++it) {
        line = formatDrawLine(it->record(utcOffset));
        line += '\n';
        out << line;
    }
    out.flush();
    // A stream that failed at any write or at the flush stays failed, so this reports the whole
    // export.
    return static_cast<bool>(out);
}

} // namespace lanxing::server
