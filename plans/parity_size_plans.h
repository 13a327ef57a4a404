// SPDX-License-Identifier: MIT
#pragma once

#include "plans/plan_type.h"

namespace lanxing {

// Two-way forecasts: odd or even (单/双) and small or big (小/大, small is 5 or
// less), either of the number at one position or of the sum of a run of
// positions. The forecast text is one of the two words of the plan's kind.
class TwoWayPlan : public PlanType {
public:
    std::string 取下期预测(std::uint32_t seed, SharedRandom& random) const override;
    bool 验证预测(const DrawNumbers& numbers, std::string_view forecast) const override;
    DrawFocus focus(std::string_view forecast) const override;

protected:
    enum class Kind { Parity, Size };

    explicit TwoWayPlan(Kind kind) : m_kind(kind) {}

    // Refuses a run that is empty or leaves positions 1 to 10.
    bool configureRun(std::int32_t firstPosition, std::int32_t positionCount, const std::string& title);

    std::int32_t runStart() const { return m_firstPosition; }
    std::int32_t runLength() const { return m_positionCount; }

private:
    Kind m_kind;
    std::int32_t m_firstPosition = 0;
    std::int32_t m_positionCount = 0;
};

class PositionParityPlan final : public TwoWayPlan {
public:
    PositionParityPlan() : TwoWayPlan(Kind::Parity) {}
    bool configure(std::int32_t position, const std::string& title) { return configureRun(position, 1, title); }
    std::int32_t position() const { return runStart(); }
    std::unique_ptr<PlanType> clone() const override { return std::make_unique<PositionParityPlan>(*this); }
};

class PositionSizePlan final : public TwoWayPlan {
public:
    PositionSizePlan() : TwoWayPlan(Kind::Size) {}
    bool configure(std::int32_t position, const std::string& title) { return configureRun(position, 1, title); }
    std::int32_t position() const { return runStart(); }
    std::unique_ptr<PlanType> clone() const override { return std::make_unique<PositionSizePlan>(*this); }
};

class SumParityPlan final : public TwoWayPlan {
public:
    SumParityPlan() : TwoWayPlan(Kind::Parity) {}
    bool configure(std::int32_t firstPosition, std::int32_t positionCount, const std::string& title)
    {
        return configureRun(firstPosition, positionCount, title);
    }
    std::int32_t firstPosition() const { return runStart(); }
    std::int32_t positionCount() const { return runLength(); }
    std::unique_ptr<PlanType> clone() const override { return std::make_unique<SumParityPlan>(*this); }
};

class SumSizePlan final : public TwoWayPlan {
public:
    SumSizePlan() : TwoWayPlan(Kind::Size) {}
    bool configure(std::int32_t firstPosition, std::int32_t positionCount, const std::string& title)
    {
        return configureRun(firstPosition, positionCount, title);
    }
    std::int32_t firstPosition() const { return runStart(); }
    std::int32_t positionCount() const { return runLength(); }
    std::unique_ptr<PlanType> clone() const override { return std::make_unique<SumSizePlan>(*this); }
};

} // namespace lanxing
