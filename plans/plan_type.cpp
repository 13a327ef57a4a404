// SPDX-License-Identifier: MIT
#include "plans/plan_type.h"

#include "common/numbers.h"
#include "plans/shared_random.h"

#include <algorithm>
#include <array>

namespace lanxing {

namespace {

constexpr unsigned kAllNumbers = 0x7FEu; // bits 1 to 10

const std::array<std::string, 11> kNumberTexts = {"", "01", "02", "03", "04", "05", "06", "07", "08", "09", "10"};

// Walks every way of giving the watched items distinct values from 1 to 10,
// completes each to a whole draw (the unwatched items take the unused values
// in ascending order) and counts the draws the plan's hit test accepts.
class FocusEnumeration {
public:
    FocusEnumeration(const PlanType& plan, std::string_view forecast, const DrawFocus& focus)
        : m_plan(plan), m_forecast(forecast), m_axis(focus.axis), m_draw(plan_detail::kPositions)
    {
        unsigned seen = 0;
        for (int item : focus.watched) {
            const unsigned bit = 1u << item;
            if (item >= 1 && item <= plan_detail::kPositions && !(seen & bit)) {
                seen |= bit;
                m_watched.push_back(item);
            }
        }
    }

    double chance()
    {
        walk(0, 0);
        return static_cast<double>(m_hits) / static_cast<double>(m_total);
    }

private:
    void walk(std::size_t depth, unsigned used)
    {
        if (depth == m_watched.size()) {
            judge(used);
            return;
        }
        for (int value = 1; value <= plan_detail::kPositions; ++value) {
            const unsigned bit = 1u << value;
            if (used & bit)
                continue;
            m_values[depth] = value;
            walk(depth + 1, used | bit);
        }
    }

    void judge(unsigned used)
    {
        // numberAt[p]: the number at position p; on the car axis the watched
        // values are positions and the watched items cars.
        std::array<int, plan_detail::kPositions + 1> numberAt{};
        std::array<int, plan_detail::kPositions + 1> assigned{}; // item -> value
        unsigned watchedItems = 0;
        for (std::size_t i = 0; i < m_watched.size(); ++i) {
            assigned[static_cast<std::size_t>(m_watched[i])] = m_values[i];
            watchedItems |= 1u << m_watched[i];
        }
        int nextFree = 1;
        for (int item = 1; item <= plan_detail::kPositions; ++item) {
            if (watchedItems & (1u << item))
                continue;
            while (used & (1u << nextFree))
                ++nextFree;
            assigned[static_cast<std::size_t>(item)] = nextFree++;
        }
        for (int item = 1; item <= plan_detail::kPositions; ++item) {
            const int value = assigned[static_cast<std::size_t>(item)];
            if (m_axis == DrawFocus::Axis::Positions)
                numberAt[static_cast<std::size_t>(item)] = value;
            else
                numberAt[static_cast<std::size_t>(value)] = item;
        }
        for (std::size_t position = 1; position <= plan_detail::kPositions; ++position)
            m_draw[position - 1] = kNumberTexts[static_cast<std::size_t>(numberAt[position])];
        ++m_total;
        m_hits += m_plan.验证预测(m_draw, m_forecast) ? 1 : 0;
    }

    const PlanType& m_plan;
    std::string_view m_forecast;
    DrawFocus::Axis m_axis;
    std::vector<int> m_watched;
    std::array<int, plan_detail::kPositions> m_values{};
    DrawNumbers m_draw;
    std::int64_t m_hits = 0;
    std::int64_t m_total = 0;
};

} // namespace

double PlanType::hitChance(std::string_view forecast) const
{
    return FocusEnumeration(*this, forecast, focus(forecast)).chance();
}

} // namespace lanxing

namespace lanxing::plan_detail {

double chanceEveryPositionPasses(const std::vector<unsigned>& passing)
{
    constexpr std::size_t kSets = std::size_t{1} << (kPositions + 1);
    // ways[used]: how many assignments of distinct numbers to the positions
    // handled so far use exactly the numbers in `used` and pass everywhere.
    // Only the reachable sets are visited, so a position that few numbers
    // pass keeps the walk short. Zero between calls: every entry read is
    // cleared, and the last level is cleared at the end.
    thread_local std::array<double, kSets> ways{};
    std::array<unsigned, kSets> reached;
    std::array<unsigned, kSets> next;
    std::size_t reachedCount = 1;
    reached[0] = 0;
    ways[0] = 1.0;
    double all = 1.0; // every assignment of distinct numbers to the positions so far
    int unused = kPositions;
    for (unsigned pass : passing) {
        std::size_t nextCount = 0;
        for (std::size_t r = 0; r < reachedCount; ++r) {
            const unsigned used = reached[r];
            const double count = ways[used];
            ways[used] = 0.0;
            for (int value = 1; value <= kPositions; ++value) {
                const unsigned bit = 1u << value;
                if (!(pass & kAllNumbers & bit) || (used & bit))
                    continue;
                if (ways[used | bit] == 0.0)
                    next[nextCount++] = used | bit;
                ways[used | bit] += count;
            }
        }
        std::copy(next.begin(), next.begin() + static_cast<std::ptrdiff_t>(nextCount), reached.begin());
        reachedCount = nextCount;
        all *= unused;
        --unused;
        if (reachedCount == 0)
            return 0.0;
    }
    double passingWays = 0.0;
    for (std::size_t r = 0; r < reachedCount; ++r) {
        passingWays += ways[reached[r]];
        ways[reached[r]] = 0.0;
    }
    return passingWays / all;
}

std::string_view numberAt(const DrawNumbers& numbers, std::int64_t position)
{
    if (position < 1 || position > static_cast<std::int64_t>(numbers.size()))
        return {};
    return numbers[static_cast<std::size_t>(position - 1)];
}

std::int64_t numberValueAt(const DrawNumbers& numbers, std::int64_t position)
{
    // Clamped so that sums over a run of positions cannot overflow.
    constexpr std::int64_t limit = std::int64_t{1} << 32;
    return std::clamp(leadingInteger(numberAt(numbers, position)), -limit, limit);
}

unsigned drawDistinct(int count, SharedRandom& random)
{
    unsigned picks = 0;
    for (int held = 0; held < count;) {
        const unsigned bit = 1u << random.random(1, 10);
        if (picks & bit)
            continue;
        picks |= bit;
        ++held;
    }
    return picks;
}

std::string formatTwoDigitPicks(unsigned picks)
{
    // Every value is written as " NN" into a buffer and kept by moving on only
    // when it is picked (no branch on the random picks); the string is then
    // made at its size, without the first space, so a short one needs no
    // allocation of its own.
    char text[3 * kPositions];
    std::size_t size = 0;
    for (int value = 1; value <= kPositions; ++value) {
        text[size] = ' ';
        text[size + 1] = static_cast<char>('0' + value / 10);
        text[size + 2] = static_cast<char>('0' + value % 10);
        size += 3 * ((picks >> value) & 1u);
    }
    return size == 0 ? std::string() : std::string(text + 1, size - 1);
}

} // namespace lanxing::plan_detail
