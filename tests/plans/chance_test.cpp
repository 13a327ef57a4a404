// SPDX-License-Identifier: MIT
// The exact chance of a forecast hitting one random draw.
#include "plans/plan_prototypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace lanxing {
namespace {

// The plan a name adopts, as its own object.
std::unique_ptr<PlanType> planNamed(const std::string& name)
{
    PlanPrototypes prototypes;
    const PlanType* plan = prototypes.configureByName(name, name, 3);
    return plan ? plan->clone() : nullptr;
}

TEST(HitChance, matchesHandCountedValues)
{
    struct Case {
        const char* plan;
        const char* forecast;
        double chance;
    } cases[] = {
        {"冠军5胆1期", "02 05 07 08 10", 1.0 / 2},
        {"冠军1胆", "07", 1.0 / 10},
        {"季军10胆", "01 02 03 04 05 06 07 08 09 10", 1.0},
        {"冠军单双", "单", 1.0 / 2},
        {"冠军单双", "双", 1.0 / 2},
        {"冠军单双", "大", 0.0},                          // another plan's word never hits
        {"7号大小", "小", 1.0 / 2},
        {"冠亚和值单双", "单", 50.0 / 90},                 // one odd and one even of two different numbers
        {"冠亚和值大小", "小", 8.0 / 90},                  // sums 3, 4 and 5: 1+2, 1+3, 1+4, 2+3, either way round
        {"冠亚和值大小", "大", 82.0 / 90},
        {"前3名5*5*5注", "12345,12345,12345", 1.0 / 12}, // 5·4·3 of 10·9·8
        {"前3名5*5*5注", "12345,678910,12345", 5.0 / 36}, // 5·5·4 of 720: only two groups can be apart
        {"前3名3*3*3注", "123,456,789", 27.0 / 720},      // three groups apart: 3·3·3
        {"前3名3*3*3注", "123,123,123", 6.0 / 720},
        {"前2名1*1注", "10,5", 2.0 / 90},                // a lone 10 also passes a drawn 1
        {"前5独胆", "07", 1.0 / 2},
        {"3号车位置", "01 03 04 06 09", 1.0 / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.plan) + " " + c.forecast);
        const std::unique_ptr<PlanType> plan = planNamed(c.plan);
        ASSERT_TRUE(plan);
        EXPECT_NEAR(plan->hitChance(c.forecast), c.chance, 1e-12);
    }
}

// A uniformly random draw as numbers 1 to 10 by position.
std::array<int, 10> randomOrder(std::mt19937& random)
{
    std::array<int, 10> order{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    std::shuffle(order.begin(), order.end(), random);
    return order;
}

DrawNumbers drawOf(const std::array<int, 10>& order)
{
    DrawNumbers numbers;
    for (int n : order)
        numbers.push_back(n < 10 ? "0" + std::to_string(n) : "10");
    return numbers;
}

// The enumeration is exact only if nothing outside a plan's focus changes its
// verdict: reshuffling the rest of a draw must never change it.
TEST(HitChance, nothingOutsideTheFocusChangesAVerdict)
{
    std::mt19937 random(20261213);
    for (const char* name : kPlanNameTable) {
        SCOPED_TRACE(name);
        const std::unique_ptr<PlanType> plan = planNamed(name);
        ASSERT_TRUE(plan);
        SharedRandom shared;
        for (std::uint32_t seed = 1; seed <= 40; ++seed) {
            const std::string forecast = plan->取下期预测(seed * 7919u, shared);
            const DrawFocus focus = plan->focus(forecast);
            for (int trial = 0; trial < 50; ++trial) {
                std::array<int, 10> order = randomOrder(random);
                const bool verdict = plan->验证预测(drawOf(order), forecast);
                // Positions (or, on the car axis, cars) outside the focus trade places.
                std::vector<int> free;
                for (int item = 1; item <= 10; ++item) {
                    if (std::find(focus.watched.begin(), focus.watched.end(), item) == focus.watched.end())
                        free.push_back(item);
                }
                std::array<int, 10> positionOf{};
                for (int p = 0; p < 10; ++p)
                    positionOf[static_cast<std::size_t>(order[static_cast<std::size_t>(p)] - 1)] = p;
                std::vector<int> values;
                for (int item : free)
                    values.push_back(focus.axis == DrawFocus::Axis::Positions
                                         ? order[static_cast<std::size_t>(item - 1)]
                                         : positionOf[static_cast<std::size_t>(item - 1)]);
                std::shuffle(values.begin(), values.end(), random);
                for (std::size_t i = 0; i < free.size(); ++i) {
                    if (focus.axis == DrawFocus::Axis::Positions)
                        order[static_cast<std::size_t>(free[i] - 1)] = values[i];
                    else
                        order[static_cast<std::size_t>(values[i])] = free[i];
                }
                ASSERT_EQ(plan->验证预测(drawOf(order), forecast), verdict) << forecast;
            }
        }
    }
}

// The combination plan counts over its groups' passing numbers; the general
// enumeration over 验证预测 itself must give the very same chance.
TEST(HitChance, combinationShortcutEqualsTheGeneralCount)
{
    for (const char* name : {"前3名5*5*5注", "前2名1*1注", "前4名2*10*1*7注", "前2名10*5注"}) {
        SCOPED_TRACE(name);
        const std::unique_ptr<PlanType> plan = planNamed(name);
        ASSERT_TRUE(plan);
        SharedRandom shared;
        for (std::uint32_t seed = 0; seed < 60; ++seed) {
            const std::string forecast = plan->取下期预测(seed * 104729u, shared);
            EXPECT_DOUBLE_EQ(plan->hitChance(forecast), plan->PlanType::hitChance(forecast)) << forecast;
        }
    }
}

} // namespace
} // namespace lanxing
