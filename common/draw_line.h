// SPDX-License-Identifier: MIT
#pragma once

#include "common/draw_types.h"

#include <string>
#include <string_view>
#include <vector>

namespace lanxing {

// One draw as a line of the service's recent-draws table and of the history
// files: tag, period, drawTime, numbers and seed, separated by "|+|".
inline constexpr std::string_view kDrawFieldSeparator = "|+|";

std::string formatDrawLine(const DrawRecord& draw);
// The fields of such a line, split at the separator by the split rule, into
// `fields`; returns how many there are (5 for a well-formed line).
std::size_t splitDrawLine(std::string_view line, std::vector<std::string>& fields);

} // namespace lanxing
