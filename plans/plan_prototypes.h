// SPDX-License-Identifier: MIT
#pragma once

#include "plans/parity_size_plans.h"
#include "plans/pick_plans.h"
#include "plans/top_n_combo_plan.h"

#include <array>

namespace lanxing {

// The plan the program follows, and the backtest's default.
inline constexpr const char* kDefaultPlanName = "冠军5胆1期";

// One name of every plan form the name rules accept, in their default form
// (冠军5胆1期 rather than 冠军5胆): the forms a report over all plans covers.
inline constexpr std::array<const char*, 10> kPlanNameTable = {
    "冠军5胆1期", "季军3胆", "亚军0胆", "前3名5*5*5注", "3号车位置",
    "冠军单双", "7号大小", "冠亚和值单双", "冠亚和值大小", "前5独胆"};

// One object of each plan class. Adopting a plan by name configures the
// matching prototype; the engine then keeps a clone of it, so one prototype
// serves any number of adopted plans.
class PlanPrototypes {
public:
    // Recognises `planText` (the whole text must match one of the plan-name
    // forms, e.g. 冠军5胆1期, 前3名5*5*5注, 3号车位置, 冠军单双, 7号大小,
    // 冠亚和值大小, 前5独胆), configures the prototype it selects with the values
    // the name carries, `title` and `periodCount`, and returns it. Returns
    // nullptr when the text is empty, matches no form, or carries a value the
    // plan class cannot serve.
    const PlanType* configureByName(const std::string& planText, const std::string& title,
                                    std::int32_t periodCount);

    BoldPickPlan boldPick;
    TopNComboPlan topNCombo;
    CarPositionPlan carPosition;
    PositionParityPlan positionParity;
    PositionSizePlan positionSize;
    SumParityPlan sumParity;
    SumSizePlan sumSize;
    TopFiveSinglePlan topFiveSingle;
};

} // namespace lanxing
