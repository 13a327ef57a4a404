// SPDX-License-Identifier: MIT
#pragma once

#include "plans/plan_type.h"

namespace lanxing {

// A group of numbers for each of the leading positions (前3名5*5*5注); a hit
// only when every covered position finishes with a number of its group.
// Forecast text: one group per position, numbers ascending in plain decimal
// without separators, groups joined by "," (168910,12348,12678).
class TopNComboPlan final : public PlanType {
public:
    // `sizes` is the group sizes joined by "*". Refuses a size outside 1 to 10,
    // a size that is not a number, or a run that leaves positions 1 to 10.
    bool configure(std::int32_t firstPosition, std::string_view sizes, const std::string& title);

    std::unique_ptr<PlanType> clone() const override { return std::make_unique<TopNComboPlan>(*this); }
    std::string 取下期预测(std::uint32_t seed, SharedRandom& random) const override;
    bool 验证预测(const DrawNumbers& numbers, std::string_view forecast) const override;
    DrawFocus focus(std::string_view forecast) const override;
    // The same count as the general enumeration, walked over the numbers each
    // group lets pass (a group's test is 验证预测's own), so that a plan of
    // many positions stays quick.
    double hitChance(std::string_view forecast) const override;

    std::int32_t firstPosition() const { return m_firstPosition; }
    std::int32_t positionCount() const { return static_cast<std::int32_t>(m_groupSizes.size()); }
    const std::vector<std::int32_t>& groupSizes() const { return m_groupSizes; }

private:
    std::int32_t m_firstPosition = 0;
    std::vector<std::int32_t> m_groupSizes;
};

} // namespace lanxing
