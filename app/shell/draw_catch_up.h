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

// The real draws of a newest-first table (rows that are not an order of 01
// to 10 with a readable period are left out and added to `rejected`), newest
// first, at most `count`.
DrawHistory realDrawsFromTable(const DrawTable& table, std::size_t count, std::vector<DrawRecord>& rejected);

// The draws to apply, oldest first, to go from period `held` to `arrived`:
// those of `newest` (the service's newest draws, newest first, as returned
// for a request of `requested` rows) after `held` and before `arrived`, then
// `arrived`. A period the service never drew is simply not there. Nothing
// when `newest` is full yet does not reach back to `held`: more draws are
// missing than it holds.
std::optional<std::vector<DrawRecord>> gapDraws(std::int64_t held, const DrawRecord& arrived, const DrawTable& newest,
                                                std::size_t requested, std::vector<DrawRecord>& rejected);

} // namespace lanxing
