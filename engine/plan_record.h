// SPDX-License-Identifier: MIT
#pragma once

#include "engine/forecast_engine.h"

#include <cstdint>
#include <string>
#include <vector>

namespace lanxing {

// One closed forecast in the course of a plan: where the running figures
// stand once it is closed.
struct RecordPoint {
    double rate = 0;   // hits so far / closed forecasts so far
    double chance = 0; // what pure chance gives the same forecasts on average
    double low = 0;    // 95 % of random plans of this length hit at least this rate
    double high = 0;   // … and at most this one
};

// A plan's record against chance, from its forecasts. Every front end shows
// these figures, so they are computed once, here.
//
// A forecast open for n periods hits by pure chance with 1 - (1 - p)^n, where
// p is the exact chance that it hits one random draw (PlanType::hitChance).
// The plan's chance is the mean over its closed forecasts, and the spread of
// its hit count the binomial one of the same forecasts: the square root of
// the sum of q(1 - q) over them.
struct PlanRecord {
    std::int64_t periods = 0; // forecasts, the open one included (总计 … 期)
    std::int64_t hits = 0;
    std::int64_t misses = 0;
    bool hasOpen = false;     // the newest forecast is still open (等开)
    std::string openStart;    // its first and last period
    std::string openEnd;
    double rate = 0;          // hits / (hits + misses); 0 before any forecast closed
    double chance = 0;        // mean chance of the closed forecasts
    double spread = 0;        // standard deviation of the hit count by chance
    double sigma = 0;         // (hits - expected hits) / spread; 0 without spread
    ItemStatus runStatus = ItemStatus::Open; // Hit or Miss: the newest closed forecast's
    std::int64_t currentRun = 0;             // how many closed forecasts in a row end so
    std::int64_t longestHitRun = 0;
    std::int64_t longestMissRun = 0;
    std::vector<RecordPoint> course;         // one point per closed forecast, when asked for

    std::int64_t closed() const { return hits + misses; }
};

enum class RecordDetail { Figures, WithCourse };

// The record of an entry's forecasts. WithCourse also fills `course`, whose
// 95 % band is the exact one of the hit count by chance (not a normal
// approximation), so it also holds for a handful of forecasts.
PlanRecord recordOf(const PlanEntry& entry, RecordDetail detail = RecordDetail::Figures);

// The chance that a forecast with single-draw chance `p` hits within `periods` draws.
double chanceWithin(double p, std::int64_t periods);

// The vertical range of a chart of the course: whole tenths around every
// rate, chance and band edge in it (a value on a whole tenth gets a tenth of
// room beyond it), within 0 to 1, and at least a tenth high. 0 to 1 for an
// empty course.
struct ChartRange {
    double bottom = 0;
    double top = 1;
};
ChartRange chartRange(const std::vector<RecordPoint>& course);

// The value with that many decimals ("0.4600"), locale-independent, never "-0".
std::string formatDecimal(double value, int decimals);
// "46.00%": a fraction as a percentage with two decimals.
std::string formatPercent(double fraction);
// "+1.23σ", "-0.40σ".
std::string formatSigma(double sigma);
// "连中3期", "连挂2期", or "—" before any forecast closed.
std::string formatCurrentRun(const PlanRecord& record);
// The record as one line, as the console and the backtest print it:
// "计划记录：总计51期，中23期，挂27期，等开1006→1008期，中奖率46.00%，
// 随机中奖率45.31%（+0.14σ），当前连挂2期，最长连中5期，最长连挂4期".
std::string recordLine(const PlanRecord& record);

} // namespace lanxing
