// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <ctime>

namespace lanxing {

// Seconds that the local clock is ahead of UTC at `when` (UTC+8 gives 28800).
std::int64_t localUtcOffsetSeconds(std::time_t when);

} // namespace lanxing

#include <optional>
#include <string_view>

namespace lanxing {

// Seconds since 1970-01-01 00:00 UTC of a local date and time written
// "YYYY-MM-DD HH:MM:SS" (seconds optional, "/" also accepted between the
// date's parts). Nothing for any other text.
std::optional<std::int64_t> parseLocalDateTime(std::string_view text);

} // namespace lanxing
