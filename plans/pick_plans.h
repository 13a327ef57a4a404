// SPDX-License-Identifier: MIT
#pragma once

#include "plans/plan_type.h"

namespace lanxing {

// k distinct numbers for one position ("冠军5胆1期": five numbers for 冠军);
// a hit when that position's number is among them.
class BoldPickPlan final : public PlanType {
public:
    // Refuses (false, nothing changed) a position or pick count outside 1 to 10.
    // An empty title names the plan after its parameters (冠军5胆3期);
    // a period count of 0 becomes 3.
    bool configure(std::int32_t position, std::int32_t pickCount, const std::string& title,
                   std::int32_t periodCount);

    std::unique_ptr<PlanType> clone() const override { return std::make_unique<BoldPickPlan>(*this); }
    std::string 取下期预测(std::uint32_t seed, SharedRandom& random) const override;
    bool 验证预测(const DrawNumbers& numbers, std::string_view forecast) const override;
    DrawFocus focus(std::string_view forecast) const override;

    std::int32_t position() const { return m_position; }
    std::int32_t pickCount() const { return m_pickCount; }

private:
    std::int32_t m_position = 0;
    std::int32_t m_pickCount = 0;
};

// The positions where car N will finish (3号车位置); a hit when car N finishes
// at one of them.
class CarPositionPlan final : public PlanType {
public:
    // Refuses a car number or pick count outside 1 to 10.
    bool configure(std::int32_t carNumber, std::int32_t pickCount, const std::string& title,
                   std::int32_t periodCount);

    std::unique_ptr<PlanType> clone() const override { return std::make_unique<CarPositionPlan>(*this); }
    std::string 取下期预测(std::uint32_t seed, SharedRandom& random) const override;
    bool 验证预测(const DrawNumbers& numbers, std::string_view forecast) const override;
    DrawFocus focus(std::string_view forecast) const override;

    std::int32_t carNumber() const { return m_carNumber; }
    std::int32_t pickCount() const { return m_pickCount; }

private:
    std::int32_t m_carNumber = 0;
    std::int32_t m_pickCount = 0;
};

// One number ("前5独胆"); a hit when it finishes anywhere in the run of positions.
class TopFiveSinglePlan final : public PlanType {
public:
    // Refuses a run that is empty or leaves positions 1 to 10.
    bool configure(std::int32_t firstPosition, std::int32_t positionCount, const std::string& title);

    std::unique_ptr<PlanType> clone() const override { return std::make_unique<TopFiveSinglePlan>(*this); }
    std::string 取下期预测(std::uint32_t seed, SharedRandom& random) const override;
    bool 验证预测(const DrawNumbers& numbers, std::string_view forecast) const override;
    DrawFocus focus(std::string_view forecast) const override;

    std::int32_t firstPosition() const { return m_firstPosition; }
    std::int32_t positionCount() const { return m_positionCount; }

private:
    std::int32_t m_firstPosition = 0;
    std::int32_t m_positionCount = 0;
};

} // namespace lanxing
