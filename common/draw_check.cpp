// SPDX-License-Identifier: MIT
#include "common/draw_check.h"

namespace lanxing {

bool isDrawOrder(std::string_view numbers)
{
    // "01,02,…,10": 10 × 2 digits and 9 commas.
    if (numbers.size() != 29)
        return false;
    unsigned seen = 0;
    for (std::size_t i = 0; i < 10; ++i) {
        const std::size_t at = i * 3;
        if (i > 0 && numbers[at - 1] != ',')
            return false;
        const char tens = numbers[at];
        const char ones = numbers[at + 1];
        if (tens < '0' || tens > '1' || ones < '0' || ones > '9')
            return false;
        const int value = (tens - '0') * 10 + (ones - '0');
        if (value < 1 || value > 10 || (seen & (1u << value)))
            return false;
        seen |= 1u << value;
    }
    return true;
}

std::optional<std::int64_t> periodNumber(std::string_view period)
{
    if (period.empty() || period.size() > 18 || (period.size() > 1 && period.front() == '0'))
        return std::nullopt;
    std::int64_t value = 0;
    for (const char c : period) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace lanxing
