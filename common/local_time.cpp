// SPDX-License-Identifier: MIT
#include "common/local_time.h"

namespace lanxing {

std::int64_t localUtcOffsetSeconds(std::time_t when)
{
    std::tm local{};
    std::tm utc{};
#ifdef _WIN32
    localtime_s(&local, &when);
    gmtime_s(&utc, &when);
#else
    localtime_r(&when, &local);
    gmtime_r(&when, &utc);
#endif
    // Read the UTC fields as if they were local time: the difference to the
    // real instant is the offset.
    utc.tm_isdst = local.tm_isdst;
    const std::time_t asLocal = std::mktime(&utc);
    return static_cast<std::int64_t>(when) - static_cast<std::int64_t>(asLocal);
}

} // namespace lanxing
