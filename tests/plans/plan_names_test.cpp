// SPDX-License-Identifier: MIT
#include "plans/plan_prototypes.h"

#include <gtest/gtest.h>

namespace lanxing {
namespace {

// Which prototype a plan name selects and the values it is configured with.
struct NameCase {
    const char* planText;
    const char* expectedClass; // empty: refused
    std::int32_t first;        // position, car number or first position
    std::int32_t second;       // pick count or position count (0: not checked)
    // Group sizes matter only for the TopNComboPlan cases; elsewhere they stay empty.
    std::vector<std::int32_t> sizes = {};
};

// configureByName hands back the address of one of the prototype members, so comparing addresses
// names the class. Null maps to the empty string that the refused cases expect, and any other
// address maps to "?".
std::string classOf(const PlanPrototypes& p, const PlanType* plan)
{
    if (plan == &p.boldPick) return "BoldPickPlan";
    if (plan == &p.topNCombo) return "TopNComboPlan";
    if (plan == &p.carPosition) return "CarPositionPlan";
    if (plan == &p.positionParity) return "PositionParityPlan";
    if (plan == &p.positionSize) return "PositionSizePlan";
    if (plan == &p.sumParity) return "SumParityPlan";
    if (plan == &p.sumSize) return "SumSizePlan";
    if (plan == &p.topFiveSingle) return "TopFiveSinglePlan";
    return plan ? "?" : "";
}

TEST(PlanNames, selectTheirClassWithTheValuesTheyCarry)
{
    // A name must match as a whole. A leading or trailing extra character, an unknown position
    // word, a number outside 1 to 10 or one too long to read, a zero group size, or groups in an
    // order the plan cannot serve are all refused.
    const NameCase cases[] = {
        {"冠军5胆1期", "BoldPickPlan", 1, 5},
        {"冠军5胆", "BoldPickPlan", 1, 5},
        {"冠军5胆9期", "BoldPickPlan", 1, 5},
        {"季军3胆", "BoldPickPlan", 3, 3},
        {"亚军0胆", "BoldPickPlan", 2, 3},
        {"前3名5*5*5注", "TopNComboPlan", 1, 3, {5, 5, 5}},
        {"前2名10*5注", "TopNComboPlan", 1, 2, {10, 5}},
        {"3号车位置", "CarPositionPlan", 3, 5},
        {"冠军单双", "PositionParityPlan", 1, 0},
        {"7号大小", "PositionSizePlan", 7, 0},
        {"3号单双2期", "PositionParityPlan", 3, 0},
        {"冠亚和值单双", "SumParityPlan", 1, 2},
        {"冠亚和值大小", "SumSizePlan", 1, 2},
        {"前5独胆", "TopFiveSinglePlan", 1, 5},
        // Refused: no whole match, or a value the plan cannot serve.
        {"", "", 0, 0},
        {"冠军5胆1期x", "", 0, 0},
        {"x冠军5胆1期", "", 0, 0},
        {"前2名5*10注", "", 0, 0},
        {"0号单双", "", 0, 0},
        {"12号单双", "", 0, 0},
        {"0号车位置", "", 0, 0},
        {"11号车位置", "", 0, 0},
        {"冠军11胆", "", 0, 0},
        {"冠军99999999999胆", "", 0, 0},
        {"前3名5*0*5注", "", 0, 0},
        {"前5独胆x", "", 0, 0},
        {"殿军5胆", "", 0, 0},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.planText);
        // A fresh prototype set per case keeps one case's configuration out of the next.
        PlanPrototypes p;
        const PlanType* plan = p.configureByName(c.planText, "标题", 2);
        // ASSERT ends the case here, so no accessor of the wrong member runs.
        ASSERT_EQ(classOf(p, plan), c.expectedClass);
        if (!plan)
            continue;
        const std::string cls = c.expectedClass;
        if (cls == "BoldPickPlan") {
            EXPECT_EQ(p.boldPick.position(), c.first);
            EXPECT_EQ(p.boldPick.pickCount(), c.second);
            // The period count comes from the argument 2, even for 冠军5胆9期, whose name says 9.
            EXPECT_EQ(p.boldPick.periodCount(), 2);
        } else if (cls == "TopNComboPlan") {
            EXPECT_EQ(p.topNCombo.firstPosition(), c.first);
            // The order of the groups is kept: 10*5 is accepted while 5*10 is refused.
            EXPECT_EQ(p.topNCombo.groupSizes(), c.sizes);
        } else if (cls == "CarPositionPlan") {
            EXPECT_EQ(p.carPosition.carNumber(), c.first);
            EXPECT_EQ(p.carPosition.pickCount(), c.second);
        } else if (cls == "PositionParityPlan") {
            // For the two-way position plans only the position is checked, since their second
            // value is 0.
            EXPECT_EQ(p.positionParity.position(), c.first);
        } else if (cls == "PositionSizePlan") {
            EXPECT_EQ(p.positionSize.position(), c.first);
        } else if (cls == "SumParityPlan") {
            EXPECT_EQ(p.sumParity.firstPosition(), c.first);
            EXPECT_EQ(p.sumParity.positionCount(), c.second);
        } else if (cls == "SumSizePlan") {
            EXPECT_EQ(p.sumSize.firstPosition(), c.first);
            EXPECT_EQ(p.sumSize.positionCount(), c.second);
        } else if (cls == "TopFiveSinglePlan") {
            EXPECT_EQ(p.topFiveSingle.firstPosition(), c.first);
            EXPECT_EQ(p.topFiveSingle.positionCount(), c.second);
        }
        // The display name is the title, except for 前5独胆, named after itself.
        EXPECT_EQ(plan->name(), cls == "TopFiveSinglePlan" ? "前5独胆" : "标题");
    }
}

TEST(PlanNames, refusedNameLeavesThePrototypeAsConfigured)
{
    // A successful configure is followed by a refused one on the same prototype.
    PlanPrototypes p;
    ASSERT_NE(p.configureByName("季军3胆", "a", 1), nullptr);
    EXPECT_EQ(p.configureByName("冠军11胆", "b", 2), nullptr);
    // Position, pick count and name remain those set by 季军3胆 with the title "a".
    EXPECT_EQ(p.boldPick.position(), 3);
    EXPECT_EQ(p.boldPick.pickCount(), 3);
    EXPECT_EQ(p.boldPick.name(), "a");
}

} // namespace
} // namespace lanxing
