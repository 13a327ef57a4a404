// SPDX-License-Identifier: MIT
#include "common/local_time.h"

#include "common/service_time.h"

namespace lanxing {

std::int64_t localUtcOffsetSeconds(std::time_t when)
{
    // The local wall-clock fields read as if they were UTC, minus the real
    // instant. Only localtime is used: mktime re-reads the zone on every call,
    // which races when several threads ask at once.
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &when);
#else
    localtime_r(&when, &local);
#endif
    return secondsFromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                            local.tm_sec)
        - static_cast<std::int64_t>(when);
}

} // namespace lanxing
