// SPDX-License-Identifier: MIT
#pragma once

#include "common/draw_types.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace lanxing {

// True when `numbers` is an order of 01 to 10: ten two-digit numbers joined by
// ",", each of 01 to 10 exactly once. Anything else is not a real draw.
bool isDrawOrder(std::string_view numbers);

// The period as a number, for ordering draws: its canonical decimal text, 1 to
// 18 digits with no leading zero ("0" alone is zero). Nothing for any other
// text: signs, spaces or zero padding would let one period pass under several
// texts and be applied more than once.
std::optional<std::int64_t> periodNumber(std::string_view period);

// A draw the program may show and judge: a readable period and an order of
// 01 to 10.
inline bool isRealDraw(const DrawRecord& draw)
{
    return periodNumber(draw.period).has_value() && isDrawOrder(draw.numbers);
}

} // namespace lanxing
