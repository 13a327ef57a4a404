// SPDX-License-Identifier: MIT
#include "plans/parity_size_plans.h"

#include "plans/shared_random.h"

namespace lanxing {

using namespace plan_detail;

namespace {

// The two outcome words of each kind: index 0 for a draw of 1, index 1 for 2.
const char* const kParityWords[2] = {"单", "双"};
const char* const kSizeWords[2] = {"小", "大"};

} // namespace

// The run is stored only when isRunInDraw accepts it, so a refused call leaves the earlier run and
// name unchanged.
bool TwoWayPlan::configureRun(std::int32_t firstPosition, std::int32_t positionCount, const std::string& title)
{
    if (!isRunInDraw(firstPosition, positionCount))
        return false;
    m_firstPosition = firstPosition;
    m_positionCount = positionCount;
    setName(title);
    return true;
}

std::string TwoWayPlan::取下期预测(std::uint32_t seed, SharedRandom& random) const
{
    // Reseeding first makes the same seed give the same word every time. random(1, 2) - 1 gives
    // index 0 or 1.
    random.setSeed(seed);
    const int side = random.random(1, 2) - 1;
    return m_kind == Kind::Parity ? kParityWords[side] : kSizeWords[side];
}

bool TwoWayPlan::验证预测(const DrawNumbers& numbers, std::string_view forecast) const
{
    std::int64_t value = 0;
    // A single-position plan adds up one value. Example: values 3 and 4 over a run of two give 7,
    // which reads as 单 and as 大 (above 5).
    for (std::int32_t i = 0; i < m_positionCount; ++i)
        value += numberValueAt(numbers, m_firstPosition + i);
    const char* outcome = m_kind == Kind::Parity ? kParityWords[value % 2 == 0 ? 1 : 0]
                                                  : kSizeWords[value <= 5 ? 0 : 1];
    return forecast == outcome;
}

DrawFocus TwoWayPlan::focus(std::string_view) const
{
    DrawFocus focus;
    for (std::int32_t i = 0; i < m_positionCount; ++i)
        focus.watched.push_back(m_firstPosition + i);
    return focus;
}

} // namespace lanxing
