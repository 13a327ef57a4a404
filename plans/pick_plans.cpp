// SPDX-License-Identifier: MIT
#include "plans/pick_plans.h"

#include "common/numbers.h"
#include "common/split.h"
#include "plans/shared_random.h"

namespace lanxing {

using namespace plan_detail;

namespace {

// Names positions 1 to 3 for generated titles. Any other position adds nothing, so the name then
// starts with the pick count.
const char* positionWord(std::int32_t position)
{
    switch (position) {
    case 1: return "冠军";
    case 2: return "亚军";
    case 3: return "季军";
    default: return "";
    }
}

} // namespace

bool BoldPickPlan::configure(std::int32_t position, std::int32_t pickCount, const std::string& title,
                             std::int32_t periodCount)
{
    // Both values must lie in 1 to kPositions, and a refused call changes nothing.
    if (!inRange(position, 1, kPositions) || !inRange(pickCount, 1, kPositions))
        return false;
    m_position = position;
    m_pickCount = pickCount;
    setLineStyle(2);
    // A period count of 0 means 3. Example: position 1, 5 picks, no title and 0 periods give the
    // name 冠军5胆3期.
    if (periodCount == 0)
        periodCount = 3;
    setName(!title.empty() ? title
                           : positionWord(position) + std::to_string(pickCount) + "胆"
                                 + std::to_string(periodCount) + "期");
    setPeriodCount(periodCount);
    return true;
}

std::string BoldPickPlan::取下期预测(std::uint32_t seed, SharedRandom& random) const
{
    random.setSeed(seed);
    // Reseeding makes the forecast depend only on the seed. drawDistinct supplies m_pickCount
    // numbers, which are then written as two-digit picks.
    return formatTwoDigitPicks(drawDistinct(m_pickCount, random));
}

bool BoldPickPlan::验证预测(const DrawNumbers& numbers, std::string_view forecast) const
{
    // A plain substring search: the forecast writes every number with two digits.
    const std::string_view drawn = numberAt(numbers, m_position);
    if (drawn.size() == 2) {
        // The usual case, a two-digit number, without a general search.
        for (std::size_t i = 1; i < forecast.size(); ++i) {
            // Example: a drawn "07" hits when the forecast has the characters 0 and 7 next to each
            // other.
            if (forecast[i - 1] == drawn[0] && forecast[i] == drawn[1])
                return true;
        }
        return false;
    }
    // Any other length is searched as a substring, and an empty number at the position never hits.
    return !drawn.empty() && forecast.find(drawn) != std::string_view::npos;
}

DrawFocus BoldPickPlan::focus(std::string_view) const
{
    return {DrawFocus::Axis::Positions, {m_position}};
}

bool CarPositionPlan::configure(std::int32_t carNumber, std::int32_t pickCount, const std::string& title,
                                std::int32_t periodCount)
{
    if (!inRange(carNumber, 1, kPositions) || !inRange(pickCount, 1, kPositions))
        return false;
    m_carNumber = carNumber;
    m_pickCount = pickCount;
    setLineStyle(2);
    setName(!title.empty() ? title : std::to_string(carNumber) + "号车位置");
    // As with BoldPickPlan, 0 periods means 3, and the default name is built from the car number.
    setPeriodCount(periodCount == 0 ? 3 : periodCount);
    return true;
}

std::string CarPositionPlan::取下期预测(std::uint32_t seed, SharedRandom& random) const
{
    random.setSeed(seed);
    return formatTwoDigitPicks(drawDistinct(m_pickCount, random));
}

bool CarPositionPlan::验证预测(const DrawNumbers& numbers, std::string_view forecast) const
{
    const std::vector<std::string> parts = splitText(forecast, " ");
    // Each piece is read as a finishing position, and only the first m_pickCount pieces count.
    // Example: car 3 with forecast "02 05" hits when car 3 finished fifth.
    const std::size_t count = std::min(parts.size(), static_cast<std::size_t>(m_pickCount));
    for (std::size_t i = 0; i < count; ++i) {
        const std::int64_t position = leadingInteger(parts[i]);
        // Pieces outside 1 to kPositions are skipped rather than ending the check.
        if (inRange(position, 1, kPositions) && numberValueAt(numbers, position) == m_carNumber)
            return true;
    }
    return false;
}

DrawFocus CarPositionPlan::focus(std::string_view) const
{
    // Only where car N finishes matters, whichever positions the forecast names.
    return {DrawFocus::Axis::Cars, {m_carNumber}};
}

bool TopFiveSinglePlan::configure(std::int32_t firstPosition, std::int32_t positionCount,
                                  const std::string& title)
{
    if (!isRunInDraw(firstPosition, positionCount))
        return false;
    m_firstPosition = firstPosition;
    m_positionCount = positionCount;
    setName(title);
    return true;
}

std::string TopFiveSinglePlan::取下期预测(std::uint32_t seed, SharedRandom& random) const
{
    random.setSeed(seed);
    const int value = random.random(1, 10);
    // The value is written with two digits: 1 becomes "01" and 10 becomes "10".
    return std::string{static_cast<char>('0' + value / 10), static_cast<char>('0' + value % 10)};
}

bool TopFiveSinglePlan::验证预测(const DrawNumbers& numbers, std::string_view forecast) const
{
    const std::int64_t target = leadingInteger(forecast);
    // A hit when the forecast number is at any position of the run.
    for (std::int32_t i = 0; i < m_positionCount; ++i) {
        if (numberValueAt(numbers, m_firstPosition + i) == target)
            return true;
    }
    return false;
}

DrawFocus TopFiveSinglePlan::focus(std::string_view forecast) const
{
    // Where the forecast number finishes; a number outside 1 to 10 never hits
    // and depends on nothing.
    const std::int64_t target = leadingInteger(forecast);
    if (!inRange(target, 1, kPositions))
        return {DrawFocus::Axis::Cars, {}};
    return {DrawFocus::Axis::Cars, {static_cast<int>(target)}};
}

} // namespace lanxing
