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

namespace lanxing {

namespace {

// Reads up to `maxDigits` digits at `i`; false when there is none.
bool readNumber(std::string_view text, std::size_t& i, int maxDigits, int& value)
{
    value = 0;
    int digits = 0;
    while (i < text.size() && digits < maxDigits && text[i] >= '0' && text[i] <= '9') {
        value = value * 10 + (text[i] - '0');
        ++i;
        ++digits;
    }
    return digits > 0;
}

bool expect(std::string_view text, std::size_t& i, std::string_view separators)
{
    if (i >= text.size() || separators.find(text[i]) == std::string_view::npos)
        return false;
    ++i;
    return true;
}

} // namespace

std::optional<std::int64_t> parseLocalDateTime(std::string_view text)
{
    std::size_t i = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!readNumber(text, i, 4, year) || !expect(text, i, "-/") || !readNumber(text, i, 2, month)
        || !expect(text, i, "-/") || !readNumber(text, i, 2, day) || !expect(text, i, " T")
        || !readNumber(text, i, 2, hour) || !expect(text, i, ":") || !readNumber(text, i, 2, minute))
        return std::nullopt;
    if (i < text.size() && (!expect(text, i, ":") || !readNumber(text, i, 2, second)))
        return std::nullopt;
    if (i != text.size() || year < 1970 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23
        || minute > 59 || second > 60)
        return std::nullopt;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    if (t == static_cast<std::time_t>(-1))
        return std::nullopt;
    return static_cast<std::int64_t>(t);
}

} // namespace lanxing
