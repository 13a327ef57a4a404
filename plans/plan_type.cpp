// SPDX-License-Identifier: MIT
#include "plans/plan_type.h"

#include "common/numbers.h"
#include "plans/shared_random.h"

#include <algorithm>

namespace lanxing::plan_detail {

std::string_view numberAt(const DrawNumbers& numbers, std::int64_t position)
{
    if (position < 1 || position > static_cast<std::int64_t>(numbers.size()))
        return {};
    return numbers[static_cast<std::size_t>(position - 1)];
}

std::int64_t numberValueAt(const DrawNumbers& numbers, std::int64_t position)
{
    // Clamped so that sums over a run of positions cannot overflow.
    constexpr std::int64_t limit = std::int64_t{1} << 32;
    return std::clamp(leadingInteger(numberAt(numbers, position)), -limit, limit);
}

unsigned drawDistinct(int count, SharedRandom& random)
{
    unsigned picks = 0;
    for (int held = 0; held < count;) {
        const unsigned bit = 1u << random.random(1, 10);
        if (picks & bit)
            continue;
        picks |= bit;
        ++held;
    }
    return picks;
}

std::string formatTwoDigitPicks(unsigned picks)
{
    std::string text;
    text.reserve(3 * kPositions);
    for (int value = 1; value <= kPositions; ++value) {
        if (!(picks & (1u << value)))
            continue;
        if (!text.empty())
            text.push_back(' ');
        text.push_back(static_cast<char>('0' + value / 10));
        text.push_back(static_cast<char>('0' + value % 10));
    }
    return text;
}

} // namespace lanxing::plan_detail
