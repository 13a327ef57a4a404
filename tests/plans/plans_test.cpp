// SPDX-License-Identifier: MIT
#include "plans/plan_prototypes.h"
#include "plans/shared_random.h"

#include <gtest/gtest.h>

namespace lanxing {
namespace {

DrawNumbers draw(std::initializer_list<const char*> numbers)
{
    // Copies the literal texts into a DrawNumbers in position order.
    return DrawNumbers(numbers.begin(), numbers.end());
}

TEST(SharedRandom, reproducesTheCRuntimeSequence)
{
    SharedRandom random;
    // Two values come from the unseeded sequence, and then reseeding restarts it.
    EXPECT_EQ(random.nextValue(), 38); // unseeded: as srand(0)
    EXPECT_EQ(random.nextValue(), 7719);
    random.setSeed(0);
    EXPECT_EQ(random.random(1, 10), 9);
    random.setSeed(1);
    // setSeed(1) gives the values rand() yields after srand(1), one value per call.
    EXPECT_EQ(random.nextValue(), 41); // rand() after srand(1)
    EXPECT_EQ(random.nextValue(), 18467);
    EXPECT_EQ(random.nextValue(), 6334);
}

// Forecast text for a seed from a generator of its own.
std::string forecast(const PlanType& plan, std::uint32_t seed)
{
    // A fresh generator per call makes the text depend only on the plan and the seed, not on
    // earlier calls.
    SharedRandom random;
    return plan.取下期预测(seed, random);
}

TEST(Plans, newObjectsStartWithThreePeriodsAndLineStyleOne)
{
    // These are untouched prototypes, before any configure.
    const PlanPrototypes prototypes;
    const PlanType* all[] = {&prototypes.boldPick, &prototypes.topNCombo, &prototypes.carPosition,
                             &prototypes.positionParity, &prototypes.positionSize, &prototypes.sumParity,
                             &prototypes.sumSize, &prototypes.topFiveSingle};
    for (const PlanType* plan : all) {
        EXPECT_EQ(plan->periodCount(), 3);
        EXPECT_EQ(plan->lineStyle(), 1);
        EXPECT_EQ(plan->name(), "");
    }
}

TEST(BoldPickPlan, forecastsFromTheSeed)
{
    BoldPickPlan plan;
    ASSERT_TRUE(plan.configure(1, 5, "冠军5胆1期", 1));
    // The forecast is five distinct numbers in ascending order, each two digits, separated by
    // single spaces.
    EXPECT_EQ(forecast(plan, 0), "01 06 08 09 10");
    EXPECT_EQ(forecast(plan, 12345), "04 05 06 08 09");
    // Same seed, same text; a clone forecasts like its prototype.
    EXPECT_EQ(forecast(plan, 777), forecast(*plan.clone(), 777));

    // Picking all ten numbers leaves nothing to choose, so any seed, even one near the top of
    // std::uint32_t, gives the full list.
    ASSERT_TRUE(plan.configure(1, 10, "", 1));
    for (std::uint32_t seed : {0u, 1u, 99u, 4000000000u})
        EXPECT_EQ(forecast(plan, seed), "01 02 03 04 05 06 07 08 09 10");
}

TEST(BoldPickPlan, configureNamesAndDefaults)
{
    BoldPickPlan plan;
    // With an empty name, configure builds one from the position, the pick count and the period
    // count, and a period count of 0 falls back to 3.
    ASSERT_TRUE(plan.configure(2, 4, "", 0));
    EXPECT_EQ(plan.name(), "亚军4胆3期");
    EXPECT_EQ(plan.periodCount(), 3);
    EXPECT_EQ(plan.lineStyle(), 2);
    ASSERT_TRUE(plan.configure(1, 5, "", 3));
    EXPECT_EQ(plan.name(), "冠军5胆3期");
    // A given name is kept as it is, and the given period count is used.
    ASSERT_TRUE(plan.configure(1, 5, "我的计划", 2));
    EXPECT_EQ(plan.name(), "我的计划");
    EXPECT_EQ(plan.periodCount(), 2);
}

TEST(BoldPickPlan, hitsWhenThePositionsNumberIsPicked)
{
    BoldPickPlan plan;
    ASSERT_TRUE(plan.configure(1, 5, "", 3));
    // Position 1 drew 07, which the forecast lists, so it hits; below, it drew 01, which the
    // forecast does not list.
    EXPECT_TRUE(plan.验证预测(draw({"07", "01", "02", "03", "04", "05", "06", "08", "09", "10"}), "02 05 07 08 10"));
    EXPECT_FALSE(plan.验证预测(draw({"01", "07", "02", "03", "04", "05", "06", "08", "09", "10"}), "02 05 07 08 10"));
    // A malformed draw with an empty number never hits.
    EXPECT_FALSE(plan.验证预测(draw({"", "07", "02", "03", "04", "05", "06", "08", "09", "10"}), "02 05 07 08 10"));
    // The number is looked for as text anywhere in the forecast, whatever its
    // length, the last two characters and the gaps included.
    struct Case {
        const char* number;
        bool hit;
    };
    // "1" passes because it occurs inside "10", while "0 " fails because every 0 in the forecast
    // is followed by a digit.
    const Case cases[] = {{"10", true}, {"02", true}, {"2 ", true}, {" 0", true}, {"0 ", false}, {"20", false},
                          {"1", true},  {"3", false}, {"08 10", true}, {"010", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(plan.验证预测(draw({c.number, "01", "02", "03", "04", "05", "06", "08", "09", "10"}), "02 05 07 08 10"),
                  c.hit);
    }
}

TEST(CarPositionPlan, hitsWhenTheCarFinishesAtAForecastPosition)
{
    CarPositionPlan plan;
    // An empty name becomes the car number followed by 号车位置, and period 0 falls back to 3.
    ASSERT_TRUE(plan.configure(3, 5, "", 0));
    EXPECT_EQ(plan.name(), "3号车位置");
    EXPECT_EQ(plan.periodCount(), 3);
    EXPECT_EQ(plan.lineStyle(), 2);
    EXPECT_EQ(forecast(plan, 0), "01 06 08 09 10"); // positions, drawn as BoldPickPlan draws numbers
    // Car 03 finishes fourth here, and 04 is a forecast position; below, it finishes second, which
    // is not listed.
    EXPECT_TRUE(plan.验证预测(draw({"01", "02", "04", "03", "05", "06", "07", "08", "09", "10"}), "01 03 04 06 09"));
    EXPECT_FALSE(plan.验证预测(draw({"01", "03", "04", "02", "05", "06", "07", "08", "09", "10"}), "01 03 04 06 09"));
    // A forecast with fewer parts than picks is read as far as it goes.
    EXPECT_FALSE(plan.验证预测(draw({"01", "02", "04", "03", "05", "06", "07", "08", "09", "10"}), "01"));
}

TEST(TopFiveSinglePlan, hitsAnywhereInTheFirstFivePositions)
{
    TopFiveSinglePlan plan;
    ASSERT_TRUE(plan.configure(1, 5, "前5独胆"));
    EXPECT_EQ(forecast(plan, 0), "09");
    EXPECT_EQ(plan.lineStyle(), 1);
    // 07 finishing fifth is within the first five positions; finishing sixth, below, is not.
    EXPECT_TRUE(plan.验证预测(draw({"01", "02", "03", "04", "07", "05", "06", "08", "09", "10"}), "07"));
    EXPECT_FALSE(plan.验证预测(draw({"01", "02", "03", "04", "05", "07", "06", "08", "09", "10"}), "07"));
}

TEST(TopNComboPlan, forecastsOneGroupPerPosition)
{
    TopNComboPlan plan;
    ASSERT_TRUE(plan.configure(1, "5*5*5", "前3名5*5*5注"));
    EXPECT_EQ(plan.positionCount(), 3);
    EXPECT_EQ(plan.lineStyle(), 2);
    EXPECT_EQ(plan.periodCount(), 3);
    // Each group is its numbers run together without padding, so 168910 holds 1, 6, 8, 9 and 10,
    // and commas divide the positions.
    EXPECT_EQ(forecast(plan, 0), "168910,12348,12678");

    // A group of size 10 holds every number, so the first group is 12345678910 whatever the seed.
    ASSERT_TRUE(plan.configure(1, "10*5", ""));
    EXPECT_EQ(plan.groupSizes(), (std::vector<std::int32_t>{10, 5}));
    for (std::uint32_t seed : {0u, 5u, 123456u})
        EXPECT_EQ(forecast(plan, seed).substr(0, 12), "12345678910,");
}

TEST(TopNComboPlan, judgesEveryCoveredPosition)
{
    TopNComboPlan plan;
    ASSERT_TRUE(plan.configure(1, "5*5*5", ""));
    const std::string forecast = "168910,12348,12678";
    struct Case {
        DrawNumbers numbers;
        bool hit;
    } cases[] = {
        {draw({"09", "03", "06", "01", "02", "04", "05", "07", "08", "10"}), true},
        {draw({"09", "03", "05", "01", "02", "04", "06", "07", "08", "10"}), false}, // position 3 fails
        {draw({"02", "03", "06", "01", "09", "04", "05", "07", "08", "10"}), false}, // position 1 fails
        {draw({"01", "03", "06", "02", "09", "04", "05", "07", "08", "10"}), true},  // 1 stands first in 168910
        {draw({"10", "03", "06", "02", "09", "04", "05", "07", "08", "01"}), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plan.验证预测(c.numbers, forecast), c.hit) << c.numbers[0] << c.numbers[1] << c.numbers[2];

    // A drawn 1 is not found inside 10.
    EXPECT_FALSE(plan.验证预测(draw({"01", "03", "06", "02", "09", "04", "05", "07", "08", "10"}), "23589,12348,12678"));
    // A one-number group holding 10 passes for a drawn 1 as for a drawn 10.
    ASSERT_TRUE(plan.configure(1, "1*1", ""));
    // Position 1 drew 01 and passes through the group 10, and position 2 drew 02, which is found
    // in the group 2.
    EXPECT_TRUE(plan.验证预测(draw({"01", "02", "03", "04", "05", "06", "07", "08", "09", "10"}), "10,2"));
    // A drawn 10 passes the same group.
    EXPECT_TRUE(plan.验证预测(draw({"10", "02", "03", "04", "05", "06", "07", "08", "09", "01"}), "10,2"));
    // Fewer groups than positions never hits.
    EXPECT_FALSE(plan.验证预测(draw({"10", "02", "03", "04", "05", "06", "07", "08", "09", "01"}), "10"));
}

TEST(TwoWayPlans, forecastOneOfTwoWords)
{
    PositionParityPlan parity;
    PositionSizePlan size;
    SumParityPlan sumParity;
    SumSizePlan sumSize;
    ASSERT_TRUE(parity.configure(1, "冠军单双"));
    ASSERT_TRUE(size.configure(3, "季军大小"));
    ASSERT_TRUE(sumParity.configure(1, 2, "冠亚和值单双"));
    ASSERT_TRUE(sumSize.configure(1, 2, "冠亚和值大小"));
    // Seeds 0 and 1 give the two words of each kind, in the order shown.
    EXPECT_EQ(forecast(parity, 0), "单");
    EXPECT_EQ(forecast(parity, 1), "双");
    EXPECT_EQ(forecast(size, 0), "小");
    EXPECT_EQ(forecast(size, 1), "大");
    EXPECT_EQ(forecast(sumParity, 1), "双");
    EXPECT_EQ(forecast(sumSize, 0), "小");
    for (const PlanType* plan : {static_cast<const PlanType*>(&parity), static_cast<const PlanType*>(&sumSize)}) {
        EXPECT_EQ(plan->lineStyle(), 1);
        EXPECT_EQ(plan->periodCount(), 3);
    }
}

TEST(TwoWayPlans, judgeTheOutcomeOfThePositionOrSum)
{
    PositionParityPlan parity;
    PositionSizePlan size;
    SumParityPlan sumParity;
    SumSizePlan sumSize;
    ASSERT_TRUE(parity.configure(1, ""));
    ASSERT_TRUE(size.configure(3, ""));
    ASSERT_TRUE(sumParity.configure(1, 2, ""));
    ASSERT_TRUE(sumSize.configure(1, 2, ""));
    // Only the first three positions change between cases; the other seven are fixed.
    const auto rest = [](const char* a, const char* b, const char* c) {
        return draw({a, b, c, "02", "09", "04", "10", "07", "08", "06"});
    };
    // Parity reads odd as 单 and even as 双. Size reads up to 5 as 小 and above as 大, applied to the
    // position's number or to the sum of the first two.
    struct Case {
        const PlanType* plan;
        DrawNumbers numbers;
        const char* forecast;
        bool hit;
    } cases[] = {
        {&parity, rest("07", "01", "03"), "单", true},
        {&parity, rest("10", "01", "03"), "单", false},
        {&parity, rest("10", "01", "03"), "双", true},
        {&size, rest("01", "03", "05"), "小", true},
        {&size, rest("01", "03", "06"), "大", true},
        {&size, rest("01", "03", "06"), "小", false},
        {&sumParity, rest("03", "08", "01"), "单", true}, // 11
        {&sumSize, rest("01", "04", "03"), "小", true},   // 5: small bound is 5 for sums too
        {&sumSize, rest("01", "05", "03"), "大", true},   // 6
        {&parity, rest("07", "01", "03"), "大", false},   // a word of the other kind never hits
        {&sumSize, rest("01", "04", "03"), "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.plan->验证预测(c.numbers, c.forecast), c.hit) << c.forecast << c.numbers[0] << c.numbers[1];
}

TEST(Plans, configureRefusesValuesOutsideTheDraw)
{
    BoldPickPlan bold;
    // The pick count must be 1 to 10, and the position must lie within the ten.
    EXPECT_FALSE(bold.configure(1, 11, "", 3));
    EXPECT_FALSE(bold.configure(1, 0, "", 3));
    EXPECT_FALSE(bold.configure(11, 5, "", 3));
    EXPECT_EQ(bold.name(), ""); // nothing changed
    CarPositionPlan car;
    // Car numbers outside 1 to 10 are refused.
    EXPECT_FALSE(car.configure(0, 5, "", 3));
    EXPECT_FALSE(car.configure(11, 5, "", 3));
    TopNComboPlan combo;
    // Each group holds 1 to 10 numbers, there are at most ten positions, and a size too long to
    // read is refused.
    EXPECT_FALSE(combo.configure(1, "5*11", ""));
    EXPECT_FALSE(combo.configure(1, "5*0", ""));
    EXPECT_FALSE(combo.configure(1, "1*1*1*1*1*1*1*1*1*1*1", "")); // eleven positions
    EXPECT_FALSE(combo.configure(1, "99999999999*5", ""));
    PositionParityPlan parity;
    // Position 12 lies past the draw.
    EXPECT_FALSE(parity.configure(12, ""));
    SumSizePlan sum;
    // Starting at 10, two positions would reach past the tenth.
    EXPECT_FALSE(sum.configure(10, 2, ""));
    TopFiveSinglePlan single;
    // Starting at 7, five positions would reach past the tenth.
    EXPECT_FALSE(single.configure(7, 5, ""));
}

} // namespace
} // namespace lanxing
