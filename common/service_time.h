// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lanxing {

// The data service writes its date-times as wall-clock time in its own zone,
// a fixed offset east of UTC (Beijing time unless configured otherwise). They
// are read and written here with that offset, never with the zone of the
// machine the program runs on.
constexpr std::int64_t kDefaultServiceUtcOffset = 8 * 3600;

// Seconds since 1970-01-01 00:00 UTC of a date and time written
// "YYYY-MM-DD HH:MM:SS" (seconds optional, "/" also accepted between the
// date's parts) in the zone `utcOffsetSeconds` east of UTC. Nothing for any
// other text or an impossible date (2026-02-30).
std::optional<std::int64_t> parseServiceDateTime(std::string_view text,
                                                 std::int64_t utcOffsetSeconds = kDefaultServiceUtcOffset);

// "YYYY-MM-DD HH:MM:SS" of `epoch` in the zone `utcOffsetSeconds` east of UTC.
std::string formatServiceDateTime(std::int64_t epoch, std::int64_t utcOffsetSeconds = kDefaultServiceUtcOffset);

// The calendar date of `epoch` in that zone as YYYYMMDD (20261213).
std::int64_t serviceDateNumber(std::int64_t epoch, std::int64_t utcOffsetSeconds = kDefaultServiceUtcOffset);

// Seconds since 1970 of 00:00 on a calendar date in that zone; nothing for an
// impossible date.
std::optional<std::int64_t> serviceMidnight(int year, int month, int day,
                                            std::int64_t utcOffsetSeconds = kDefaultServiceUtcOffset);

// Seconds since 1970-01-01 00:00 of a calendar date and time read as UTC
// (no check of the fields' ranges).
std::int64_t secondsFromCivil(std::int64_t year, int month, int day, int hour, int minute, int second);

// An offset given in hours east of UTC ("8", "0", "5.5", "-3.5", "+9"), as
// seconds; whole quarter hours from -14 to +14 only.
std::optional<std::int64_t> parseUtcOffsetHours(std::string_view text);

} // namespace lanxing
