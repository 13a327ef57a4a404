// SPDX-License-Identifier: MIT
#include "engine/plan_record.h"


#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_map>

namespace lanxing {

namespace {

// Mass below which the tails of the hit-count distribution are dropped: far
// below what the 2.5 % quantiles can feel, and it keeps the work near
// (forecasts × a few spreads) instead of (forecasts squared).
constexpr double kNegligible = 1e-13;

} // namespace

std::string formatDecimal(double value, int decimals)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    std::string text(buffer, result.ptr);
    // No "-0.00".
    if (text.front() == '-' && text.find_first_not_of("-0.") == std::string::npos)
        text.erase(0, 1);
    return text;
}

namespace {

// The periods a forecast covers, at least one. A forecast that closed early
// because its periods went by without draws (a gap in the service's draws)
// still counts at its full length: which of its periods were drawn is not
// kept, and without gaps the two are the same.
std::int64_t coveredPeriods(const ForecastItem& item)
{
    return item.end >= item.start ? item.end - item.start + 1 : 1;
}

// The distribution of the number of hits among independent forecasts, each
// hitting with its own chance, kept over the counts that carry mass.
class HitCountDistribution {
public:
    void add(double q)
    {
        std::vector<double> next(m_mass.size() + 1, 0.0);
        for (std::size_t k = 0; k < m_mass.size(); ++k) {
            next[k] += m_mass[k] * (1.0 - q);
            next[k + 1] += m_mass[k] * q;
        }
        m_mass = std::move(next);
        trim();
    }

    // The smallest hit count h with P(H <= h) >= level.
    std::int64_t quantile(double level) const
    {
        double below = 0.0;
        for (std::size_t k = 0; k < m_mass.size(); ++k) {
            below += m_mass[k];
            if (below >= level)
                return m_first + static_cast<std::int64_t>(k);
        }
        return m_first + static_cast<std::int64_t>(m_mass.size()) - 1;
    }

private:
    void trim()
    {
        std::size_t front = 0;
        for (double tail = 0.0; front + 1 < m_mass.size() && tail + m_mass[front] < kNegligible; ++front)
            tail += m_mass[front];
        std::size_t back = m_mass.size();
        for (double tail = 0.0; back - 1 > front && tail + m_mass[back - 1] < kNegligible; --back)
            tail += m_mass[back - 1];
        if (front == 0 && back == m_mass.size())
            return;
        m_mass = std::vector<double>(m_mass.begin() + static_cast<std::ptrdiff_t>(front),
                                     m_mass.begin() + static_cast<std::ptrdiff_t>(back));
        m_first += static_cast<std::int64_t>(front);
    }

    std::vector<double> m_mass{1.0}; // m_mass[k]: P(H = m_first + k)
    std::int64_t m_first = 0;
};

} // namespace

double chanceWithin(double p, std::int64_t periods)
{
    return 1.0 - std::pow(1.0 - p, static_cast<double>(std::max<std::int64_t>(periods, 1)));
}

PlanRecord recordOf(const PlanEntry& entry, RecordDetail detail)
{
    PlanRecord record;
    record.periods = static_cast<std::int64_t>(entry.items.size());
    // Many forecasts repeat (a two-way plan has two), and the count behind a
    // chance is worth doing once per text.
    std::unordered_map<std::string, double> chanceOfForecast;
    double expected = 0.0;
    double variance = 0.0;
    std::int64_t hitRun = 0;
    std::int64_t missRun = 0;
    HitCountDistribution chanceHits;
    const bool withCourse = detail == RecordDetail::WithCourse && entry.plan;
    if (withCourse)
        record.course.reserve(entry.items.size());

    for (const ForecastItem& item : entry.items) {
        if (item.status == ItemStatus::Open) {
            record.hasOpen = true;
            record.openStart = item.startPeriod;
            record.openEnd = item.endPeriod;
            continue;
        }
        const bool hit = item.status == ItemStatus::Hit;
        record.hits += hit ? 1 : 0;
        record.misses += hit ? 0 : 1;
        hitRun = hit ? hitRun + 1 : 0;
        missRun = hit ? 0 : missRun + 1;
        record.longestHitRun = std::max(record.longestHitRun, hitRun);
        record.longestMissRun = std::max(record.longestMissRun, missRun);

        double q = 0.0;
        if (entry.plan) {
            auto found = chanceOfForecast.find(item.forecast);
            if (found == chanceOfForecast.end())
                found = chanceOfForecast.emplace(item.forecast, entry.plan->hitChance(item.forecast)).first;
            q = chanceWithin(found->second, coveredPeriods(item));
        }
        expected += q;
        variance += q * (1.0 - q);
        if (withCourse) {
            chanceHits.add(q);
            const auto closed = static_cast<double>(record.closed());
            record.course.push_back(RecordPoint{static_cast<double>(record.hits) / closed, expected / closed,
                                                static_cast<double>(chanceHits.quantile(0.025)) / closed,
                                                static_cast<double>(chanceHits.quantile(0.975)) / closed});
        }
    }

    const std::int64_t closed = record.closed();
    if (closed > 0) {
        record.rate = static_cast<double>(record.hits) / static_cast<double>(closed);
        record.chance = expected / static_cast<double>(closed);
        record.runStatus = hitRun > 0 ? ItemStatus::Hit : ItemStatus::Miss;
        record.currentRun = std::max(hitRun, missRun);
    }
    record.spread = std::sqrt(variance);
    if (record.spread > 0.0)
        record.sigma = (static_cast<double>(record.hits) - expected) / record.spread;
    return record;
}

std::string formatPercent(double fraction)
{
    return formatDecimal(fraction * 100.0, 2) + "%";
}

std::string formatSigma(double sigma)
{
    const std::string text = formatDecimal(sigma, 2);
    return (text.front() == '-' ? text : "+" + text) + "σ";
}

std::string formatCurrentRun(const PlanRecord& record)
{
    if (record.currentRun == 0)
        return "—";
    return (record.runStatus == ItemStatus::Hit ? "连中" : "连挂") + std::to_string(record.currentRun) + "期";
}

std::string recordLine(const PlanRecord& record)
{
    std::string line = "计划记录：总计" + std::to_string(record.periods) + "期，中" + std::to_string(record.hits)
        + "期，挂" + std::to_string(record.misses) + "期";
    if (record.hasOpen) {
        line += "，等开" + record.openStart;
        if (record.openEnd != record.openStart)
            line += "→" + record.openEnd;
        line += "期";
    }
    line += "，中奖率" + formatPercent(record.rate) + "，随机中奖率" + formatPercent(record.chance) + "（"
        + formatSigma(record.sigma) + "），当前" + formatCurrentRun(record) + "，最长连中"
        + std::to_string(record.longestHitRun) + "期，最长连挂" + std::to_string(record.longestMissRun) + "期";
    return line;
}

ChartRange chartRange(const std::vector<RecordPoint>& course)
{
    if (course.empty())
        return {};
    double top = 0.0;
    double bottom = 1.0;
    for (const RecordPoint& p : course) {
        top = std::max({top, p.rate, p.high, p.chance});
        bottom = std::min({bottom, p.rate, p.low, p.chance});
    }
    // A value on a whole tenth gets a tenth of room beyond it, so that no line
    // runs along the frame (within 0 to 1).
    top = std::min(1.0, std::ceil(top * 10.0 + 1e-9) / 10.0);
    bottom = std::max(0.0, std::floor(bottom * 10.0 - 1e-9) / 10.0);
    if (top - bottom < 0.1) {
        top = std::min(1.0, bottom + 0.1);
        bottom = top - 0.1;
    }
    return {bottom, top};
}

} // namespace lanxing
