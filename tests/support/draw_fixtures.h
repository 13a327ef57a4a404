// SPDX-License-Identifier: MIT
#pragma once

#include "common/draw_types.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

namespace lanxing::testing {

// A reproducible history of `count` draws, newest first, with consecutive
// periods ending at `newestPeriod`: each draw an order of 01 to 10 and a
// non-zero seed, both from a fixed pseudo-random sequence.
inline DrawHistory makeHistory(std::size_t count, std::int64_t newestPeriod = 20261213050, std::uint32_t salt = 1)
{
    std::uint64_t state = 0x9E3779B97F4A7C15ull ^ salt;
    auto next = [&state]() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    DrawHistory history;
    history.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::array<int, 10> order{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
        for (std::size_t k = order.size() - 1; k > 0; --k)
            std::swap(order[k], order[next() % (k + 1)]);
        std::string numbers;
        for (int n : order) {
            if (!numbers.empty())
                numbers += ',';
            numbers += n < 10 ? "0" + std::to_string(n) : std::to_string(n);
        }
        auto seed = static_cast<std::int32_t>(next() & 0x7FFFFFFF);
        if (seed == 0)
            seed = 1;
        const std::int64_t period = newestPeriod - static_cast<std::int64_t>(i);
        history.push_back(DrawRecord{"1", std::to_string(period), "2026-12-13 12:00:00", numbers, seed});
    }
    return history;
}

} // namespace lanxing::testing
