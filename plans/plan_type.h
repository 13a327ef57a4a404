// SPDX-License-Identifier: MIT
#pragma once

#include "plans/shared_random.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lanxing {

// The ten numbers of a draw in position order (position 1 = 冠军 at index 0).
using DrawNumbers = std::vector<std::string>;

// What a plan's verdict on a draw depends on, for one forecast: the numbers at
// some positions, or the positions of some cars (numbers). A draw is an order
// of 1 to 10, so either view of it is one-to-one.
struct DrawFocus {
    enum class Axis { Positions, Cars };
    Axis axis = Axis::Positions;
    std::vector<int> watched; // positions (or car numbers), 1 to 10
};

// A plan (计划): names a forecast for the coming periods from a seed and judges
// a draw against it. The forecast engine holds each adopted plan as a clone of
// a configured prototype (see PlanPrototypes).
class PlanType {
public:
    virtual ~PlanType() = default;

    virtual std::unique_ptr<PlanType> clone() const = 0;

    std::int32_t periodCount() const { return m_periodCount; }
    void setPeriodCount(std::int32_t count) { m_periodCount = count; }

    // 1: every plan line shows its forecast; 2: the lines show period and
    // result only, and the open forecast is printed once after them.
    std::int32_t lineStyle() const { return m_lineStyle; }
    void setLineStyle(std::int32_t style) { m_lineStyle = style; }

    const std::string& name() const { return m_name; }
    void setName(std::string name) { m_name = std::move(name); }

    // The forecast for the next period. Reseeds `random` (the generator of
    // the engine that holds the plan) with `seed` and draws from it; the same
    // configuration and seed always give the same text.
    virtual std::string 取下期预测(std::uint32_t seed, SharedRandom& random) const = 0;

    // True when the draw with these numbers hits `forecast`, a text that
    // 取下期预测 of an equally configured plan produced.
    virtual bool 验证预测(const DrawNumbers& numbers, std::string_view forecast) const = 0;

    // The part of a draw that decides whether `forecast` hits it.
    virtual DrawFocus focus(std::string_view forecast) const = 0;

    // The exact chance that `forecast` hits one uniformly random draw (an
    // order of 01 to 10). Counts the hits of 验证预测 itself over every way
    // the watched part of a draw (see focus) can come out, each completed to
    // a whole draw, so it can never drift from the hit test.
    virtual double hitChance(std::string_view forecast) const;

protected:
    PlanType() = default;
    PlanType(const PlanType&) = default;
    PlanType& operator=(const PlanType&) = default;

private:
    std::string m_name;
    std::int32_t m_periodCount = 3;
    std::int32_t m_lineStyle = 1;
};

// Helpers shared by the plan classes.
namespace plan_detail {

constexpr int kPositions = 10;

inline bool inRange(std::int64_t value, std::int64_t lo, std::int64_t hi)
{
    return value >= lo && value <= hi;
}

// True when `count` consecutive positions from `first` lie within 1 to 10.
inline bool isRunInDraw(std::int64_t first, std::int64_t count)
{
    return inRange(first, 1, kPositions) && inRange(count, 1, kPositions - first + 1);
}

// The number text at 1-based `position`; empty beyond the list.
std::string_view numberAt(const DrawNumbers& numbers, std::int64_t position);

// The integer value of the number at `position` (0 for a missing one),
// clamped to plus or minus 2^32.
std::int64_t numberValueAt(const DrawNumbers& numbers, std::int64_t position);

// Draws `count` distinct values of random(1, 10) from the generator's current
// state, rejecting repeats, and returns them as a bit set (bit v = value v).
// `count` must be 1 to 10.
unsigned drawDistinct(int count, SharedRandom& random);

// The values of the set in ascending order, two digits each, joined by spaces.
std::string formatTwoDigitPicks(unsigned picks);

// The chance that, in a uniformly random draw, the number at each of a run of
// positions lies in that position's set (bit v = number v): the share of all
// ways of giving the positions distinct numbers in which every one passes.
double chanceEveryPositionPasses(const std::vector<unsigned>& passing);

} // namespace plan_detail

} // namespace lanxing
