// SPDX-License-Identifier: MIT
#include "common/draw_check.h"

#include "common/numbers.h"

namespace lanxing {

// Number i takes characters 3i and 3i+1, with its comma at 3i−1, so "01,02" puts the second number
// at 3 and 4.
std::optional<DrawOrder> drawOrder(std::string_view numbers)
{
    // "01,02,…,10": 10 × 2 digits and 9 commas.
    if (numbers.size() != 29)
        return std::nullopt;
    // Read without a branch per character: any fault marks `bad`, and the ten
    // values are 1 to 10 each once exactly when their bits fill 1 to 10.
    DrawOrder order{};
    bool bad = false;
    unsigned seen = 0;
    for (std::size_t i = 0; i < 10; ++i) {
        const std::size_t at = i * 3;
        if (i > 0)
            bad |= numbers[at - 1] != ',';
        // A character below '0' wraps to a very large unsigned value, so the `tens > 1` test
        // catches it as well.
        const unsigned tens = static_cast<unsigned char>(numbers[at]) - unsigned{'0'};
        const unsigned ones = static_cast<unsigned char>(numbers[at + 1]) - unsigned{'0'};
        bad |= (tens > 1) | (ones > 9);
        // Masking keeps the shift below 32 even for rejected input; "19" passes the digit test and
        // gives 19, which leaves a bit outside kOneToTen.
        const unsigned value = (tens * 10 + ones) & 31u;
        // "00" sets bit 0, and a duplicate such as two "01"s leaves some bit from 1 to 10 unset;
        // either way `seen` misses kOneToTen.
        seen |= 1u << value;
        order[i] = static_cast<std::uint8_t>(value);
    }
    constexpr unsigned kOneToTen = 0x7FEu;
    if (bad || seen != kOneToTen)
        return std::nullopt;
    return order;
}

void formatDrawOrderInto(const DrawOrder& numbers, std::string& out)
{
    // Ten numbers give 29 characters; each value must be below 100 to fit its two places.
    out.resize(3 * numbers.size() - 1);
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const std::size_t at = i * 3;
        if (i > 0)
            out[at - 1] = ',';
        out[at] = static_cast<char>('0' + numbers[i] / 10);
        out[at + 1] = static_cast<char>('0' + numbers[i] % 10);
    }
}

std::string formatDrawOrder(const DrawOrder& numbers)
{
    std::string text;
    formatDrawOrderInto(numbers, text);
    return text;
}

std::optional<std::int64_t> periodNumber(std::string_view period)
{
    return canonicalDecimal(period);
}

std::optional<Draw> readDraw(const DrawRecord& record)
{
    // The period is checked first, and the record is refused if either field fails.
    const std::optional<std::int64_t> period = periodNumber(record.period);
    if (!period)
        return std::nullopt;
    const std::optional<DrawOrder> numbers = drawOrder(record.numbers);
    if (!numbers)
        return std::nullopt;
    return Draw{record.tag, *period, record.drawTime, *numbers, record.seed};
}

DrawRecord Draw::record() const
{
    // std::to_string prints the canonical decimal that periodNumber accepts, so a record readDraw
    // accepted comes back with the same period text.
    return DrawRecord{tag, std::to_string(period), drawTime, formatDrawOrder(numbers), seed};
}

} // namespace lanxing
