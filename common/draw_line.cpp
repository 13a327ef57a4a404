// SPDX-License-Identifier: MIT
#include "common/draw_line.h"

#include "common/split.h"

namespace lanxing {

// The separator follows each of the first four fields and the seed comes last in decimal: tag "a",
// period "1", time "t", numbers "n" and seed 7 give "a|+|1|+|t|+|n|+|7".
std::string formatDrawLine(const DrawRecord& draw)
{
    const std::string seed = std::to_string(draw.seed);
    std::string line;
    line.reserve(draw.tag.size() + draw.period.size() + draw.drawTime.size() + draw.numbers.size() + seed.size()
                 + 4 * kDrawFieldSeparator.size());
    for (const std::string* field : {&draw.tag, &draw.period, &draw.drawTime, &draw.numbers}) {
        line += *field;
        line += kDrawFieldSeparator;
    }
    line += seed;
    return line;
}

// Splits only; the number of fields and their texts are left for the caller to check.
std::size_t splitDrawLine(std::string_view line, std::vector<std::string>& fields)
{
    return splitTextInto(line, kDrawFieldSeparator, fields);
}

} // namespace lanxing
