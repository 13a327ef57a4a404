// SPDX-License-Identifier: MIT
#pragma once

#include "common/draw_types.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace lanxing {

// How the newest draw the service reports relates to the newest one the
// program holds. Every draw must be applied exactly once and in period order,
// so each case is handled differently.
enum class Arrival {
    Known,  // the program holds it already: nothing to apply
    Next,   // the very next period (or nothing held yet): apply it
    Gap,    // periods are missing in between: fetch them first
    Behind, // older than what is held: the service's history was reset
};

Arrival classifyArrival(std::optional<std::int64_t> held, std::int64_t arrived);

// The real draws of an answer to a request for `requested` rows, newest
// first by period, whatever order the service sent them in. Only the first
// `requested` rows are read; a period is taken once, from its first row; a
// row whose period is not canonical decimal or whose numbers are not an order
// of 01 to 10 is left out and added to `rejected`.
DrawHistory realDrawsFromTable(const DrawTable& table, std::size_t requested, std::vector<DrawRecord>& rejected);

// The draws to apply, oldest first, to go from period `held` to `arrived`:
// the real draws of `newest` (the answer to a request for `requested` rows)
// after `held` and before `arrived`, then `arrived`. A period the service
// never drew is simply not there. Rejected rows of those periods, and rows
// without a readable period, go to `rejected`. Nothing when the rows read
// fill the request yet none reaches back to `held`: more draws are missing
// than the answer holds.
std::optional<std::vector<DrawRecord>> gapDraws(std::int64_t held, const DrawRecord& arrived, const DrawTable& newest,
                                                std::size_t requested, std::vector<DrawRecord>& rejected);

} // namespace lanxing
