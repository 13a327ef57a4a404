// SPDX-License-Identifier: MIT
#include "plans/top_n_combo_plan.h"

#include "common/numbers.h"
#include "common/split.h"
#include "plans/shared_random.h"

namespace lanxing {

using namespace plan_detail;

namespace {

// Whether a group of the forecast lets the drawn number (its decimal text) pass.
bool groupPasses(std::string_view group, std::string_view drawn)
{
    // In an ascending group 1 can only stand first; a plain search would
    // also find it inside 10.
    return drawn == "1" ? group.rfind('1', 0) == 0 : group.find(drawn) != std::string_view::npos;
}

} // namespace

// Parses each "*"-separated size and returns false on the first that is not a number or lies
// outside 1 to 10, so a refused text leaves the plan unchanged; "5*5*5" gives sizes {5,5,5},
// covering positions 1 to 3 from firstPosition 1.
bool TopNComboPlan::configure(std::int32_t firstPosition, std::string_view sizes, const std::string& title)
{
    std::vector<std::int32_t> groupSizes;
    for (const std::string& part : splitText(sizes, "*")) {
        const std::optional<std::int32_t> size = parseInt32(part);
        if (!size || !inRange(*size, 1, kPositions))
            return false;
        groupSizes.push_back(*size);
    }
    const auto count = static_cast<std::int64_t>(groupSizes.size());
    if (!isRunInDraw(firstPosition, count))
        return false;
    m_firstPosition = firstPosition;
    setLineStyle(2);
    m_groupSizes = std::move(groupSizes);
    setName(title);
    return true;
}

// Reseeding first makes the text depend only on seed and sizes; each group's picks are written
// ascending without padding, so picks {1,6,8,9,10} give "168910".
std::string TopNComboPlan::取下期预测(std::uint32_t seed, SharedRandom& random) const
{
    random.setSeed(seed);
    std::string text;
    for (std::int32_t size : m_groupSizes) {
        if (!text.empty())
            text.push_back(',');
        const unsigned group = drawDistinct(size, random);
        for (int value = 1; value <= kPositions; ++value) {
            if (group & (1u << value))
                text += std::to_string(value);
        }
    }
    return text;
}

// A forecast with fewer groups than sizes misses; extra groups are ignored.
bool TopNComboPlan::验证预测(const DrawNumbers& numbers, std::string_view forecast) const
{
    const std::vector<std::string> groups = splitText(forecast, ",");
    for (std::size_t i = 0; i < m_groupSizes.size(); ++i) {
        if (i >= groups.size())
            return false;
        // The drawn number is compared as plain decimal, so a drawn "01" is looked up as "1".
        const std::string drawn = std::to_string(numberValueAt(numbers, m_firstPosition + static_cast<std::int64_t>(i)));
        if (!groupPasses(groups[i], drawn))
            return false;
    }
    return true;
}

// The forecast text does not change which positions are watched.
DrawFocus TopNComboPlan::focus(std::string_view) const
{
    DrawFocus focus;
    for (std::size_t i = 0; i < m_groupSizes.size(); ++i)
        focus.watched.push_back(m_firstPosition + static_cast<int>(i));
    return focus;
}

double TopNComboPlan::hitChance(std::string_view forecast) const
{
    // Builds each position's passing set with groupPasses, the same test that 验证预测 uses. A
    // position without a group gets an empty set, which makes the chance 0.
    const std::vector<std::string> groups = splitText(forecast, ",");
    std::vector<unsigned> passing;
    for (std::size_t i = 0; i < m_groupSizes.size(); ++i) {
        unsigned pass = 0;
        for (int value = 1; i < groups.size() && value <= kPositions; ++value) {
            if (groupPasses(groups[i], std::to_string(value)))
                pass |= 1u << value;
        }
        passing.push_back(pass);
    }
    return chanceEveryPositionPasses(passing);
}

} // namespace lanxing
