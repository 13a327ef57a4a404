// SPDX-License-Identifier: MIT
#include "common/numbers.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace lanxing {

std::int64_t leadingInteger(std::string_view text)
{
    std::size_t i = 0;
    // Skips spaces and the ASCII controls from tab through carriage return, as isspace does in the
    // C locale.
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    // Only one sign is taken: "+-5" stops at the second sign and gives 0.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Accumulate as a negative number so that the minimum value fits.
    constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int digit = text[i] - '0';
        // Checks for overflow before multiplying: with value -922337203685477580 and digit 9, the
        // bound (lowest+9)/10 is -922337203685477579, so the value saturates; digit 8 reaches
        // lowest exactly.
        if (value < (lowest + digit) / 10) {
            value = lowest;
            // Skip the remaining digits; the value has saturated.
            while (i < text.size() && text[i] >= '0' && text[i] <= '9')
                ++i;
            break;
        }
        value = value * 10 - digit;
    }
    if (negative)
        return value;
    // Negating lowest would overflow, so "9223372036854775808" and anything larger give the
    // maximum.
    return value == lowest ? std::numeric_limits<std::int64_t>::max() : -value;
}

std::int32_t leadingInteger32(std::string_view text)
{
    constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t hi = std::numeric_limits<std::int32_t>::max();
    const std::int64_t value = leadingInteger(text);
    return static_cast<std::int32_t>(value < lo ? lo : value > hi ? hi : value);
}

std::optional<std::int32_t> parseInt32(std::string_view text)
{
    // from_chars refuses a plus sign, so one is stripped here; "+-5" is then refused rather than
    // read as -5.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-')
            return std::nullopt;
    }
    std::int32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

std::optional<std::int64_t> canonicalDecimal(std::string_view text, std::size_t maxDigits)
{
    // The 18-digit cap keeps value*10 + digit within 64 bits, and refusing a leading zero stops
    // "007" from standing for 7.
    if (text.empty() || text.size() > std::min<std::size_t>(maxDigits, 18) || (text.size() > 1 && text.front() == '0'))
        return std::nullopt;
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace lanxing
