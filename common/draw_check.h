// SPDX-License-Identifier: MIT
#pragma once

#include "common/draw_types.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lanxing {

// The order when `numbers` is one of 01 to 10: ten two-digit numbers joined
// by ",", each of 01 to 10 exactly once. Nothing for anything else: it is not
// a real draw.
std::optional<DrawOrder> drawOrder(std::string_view numbers);
inline bool isDrawOrder(std::string_view numbers)
{
    return drawOrder(numbers).has_value();
}

// "01,02,…,10": the text drawOrder reads.
std::string formatDrawOrder(const DrawOrder& numbers);
// The same into `out`, whose buffer is reused.
void formatDrawOrderInto(const DrawOrder& numbers, std::string& out);

// The period as a number, for ordering draws: its canonical decimal text, 1 to
// 18 digits with no leading zero ("0" alone is zero). Nothing for any other
// text: signs, spaces or zero padding would let one period pass under several
// texts and be applied more than once.
std::optional<std::int64_t> periodNumber(std::string_view period);

// The one check of a draw from outside: a draw the program may show and judge
// has a readable period (periodNumber) and an order of 01 to 10 (drawOrder).
// Nothing for any other record. The tag, time and seed are taken as they are.
std::optional<Draw> readDraw(const DrawRecord& record);

inline bool isRealDraw(const DrawRecord& draw)
{
    return readDraw(draw).has_value();
}

} // namespace lanxing
