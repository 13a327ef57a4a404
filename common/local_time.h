// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <ctime>

namespace lanxing {

// Seconds that the local clock is ahead of UTC at `when` (UTC+8 gives 28800).
std::int64_t localUtcOffsetSeconds(std::time_t when);

} // namespace lanxing
