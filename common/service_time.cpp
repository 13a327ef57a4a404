// SPDX-License-Identifier: MIT
#include "common/service_time.h"

#include <cstdio>

namespace lanxing {

namespace {

constexpr std::int64_t kDay = 86400;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    // Starts the year in March, so the leap day falls at its end and January and February count
    // with the previous year.
    y -= m <= 2;
    // An era is 400 years (146097 days); subtracting 399 makes the division round down for
    // negative years.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // Day of the March-based year: the 153/5 term builds the month lengths, so March 1 gives 0 and
    // April 1 gives 31.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 1970-01-01 traces to era 4 and day-of-era 135080, 584388 + 135080 = 719468, so it returns 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

// Inverse of daysFromCivil: moves the day count to a March-based origin, splits it into 400-year
// eras, then finds the year, the day of that year and the month within the era.
Civil civilFromDays(std::int64_t z)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return Civil{static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2), m, d};
}

bool isValidDate(int year, int month, int day)
{
    // Calendar years outside 1970 to 9999 are refused, as are months outside 1 to 12 and days
    // below 1.
    if (year < 1970 || year > 9999 || month < 1 || month > 12 || day < 1)
        return false;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // February gains a day only in leap years: 2024-02-29 passes, while 2026-02-29 and 2100-02-29
    // fail.
    return day <= kDays[month - 1] + (month == 2 && leap);
}

// Floor division for the seconds of a day, so that times before 1970 in a
// zone east of UTC still land on the right date.
std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    // Truncating division, lowered by one when the signs differ and a remainder is left:
    // floorDiv(-1, 86400) is -1, not 0.
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Reads up to `maxDigits` digits at `i`; false when there is none.
bool readNumber(std::string_view text, std::size_t& i, int maxDigits, int& value)
{
    value = 0;
    int digits = 0;
    // Stops at maxDigits, so "20261-" read with 4 leaves the 1 for the separator check, which then
    // fails.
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

std::int64_t secondsFromCivil(std::int64_t year, int month, int day, int hour, int minute, int second)
{
    return daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * kDay + hour * 3600
        + minute * 60 + second;
}

std::optional<std::int64_t> serviceMidnight(int year, int month, int day, std::int64_t utcOffsetSeconds)
{
    if (!isValidDate(year, month, day))
        return std::nullopt;
    // Midnight in a zone east of UTC comes that many seconds before UTC midnight: 2026-01-01 at +8
    // is 28800 seconds earlier.
    return daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * kDay
        - utcOffsetSeconds;
}

std::optional<std::int64_t> parseServiceDateTime(std::string_view text, std::int64_t utcOffsetSeconds)
{
    std::size_t i = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!readNumber(text, i, 4, year) || !expect(text, i, "-/") || !readNumber(text, i, 2, month)
        || !expect(text, i, "-/") || !readNumber(text, i, 2, day) || !expect(text, i, " T")
        || !readNumber(text, i, 2, hour) || !expect(text, i, ":") || !readNumber(text, i, 2, minute))
        return std::nullopt;
    if (i < text.size() && (!expect(text, i, ":") || !readNumber(text, i, 2, second)))
        return std::nullopt;
    // Second 60 is accepted and carries into the next minute; any leftover text fails.
    if (i != text.size() || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    const std::optional<std::int64_t> midnight = serviceMidnight(year, month, day, utcOffsetSeconds);
    if (!midnight)
        return std::nullopt;
    return *midnight + hour * 3600 + minute * 60 + second;
}

std::string formatServiceDateTime(std::int64_t epoch, std::int64_t utcOffsetSeconds)
{
    // Shifts to wall-clock seconds before splitting into day and second of day; floorDiv keeps
    // secondOfDay within 0 to 86399 even when wall is negative.
    const std::int64_t wall = epoch + utcOffsetSeconds;
    const std::int64_t days = floorDiv(wall, kDay);
    const std::int64_t secondOfDay = wall - days * kDay;
    const Civil date = civilFromDays(days);
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02u %02d:%02d:%02d", static_cast<long long>(date.year),
                  date.month, date.day, static_cast<int>(secondOfDay / 3600), static_cast<int>(secondOfDay / 60 % 60),
                  static_cast<int>(secondOfDay % 60));
    return buffer;
}

std::int64_t serviceDateNumber(std::int64_t epoch, std::int64_t utcOffsetSeconds)
{
    const Civil date = civilFromDays(floorDiv(epoch + utcOffsetSeconds, kDay));
    // Packs the date as decimal fields: 2026-12-13 gives 2026*10000 + 12*100 + 13 = 20261213.
    return date.year * 10000 + date.month * 100 + date.day;
}

std::optional<std::int64_t> parseUtcOffsetHours(std::string_view text)
{
    // Read by hand rather than with strtod, whose decimal point follows the
    // user's locale once the GUI has set it.
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int whole = 0;
    if (!readNumber(text, i, 2, whole))
        return std::nullopt;
    std::int64_t seconds = whole * 3600;
    if (i < text.size() && text[i] == '.') {
        ++i;
        // Up to four decimals: enough for any quarter hour (5.75).
        int fraction = 0;
        const std::size_t first = i;
        if (!readNumber(text, i, 4, fraction))
            return std::nullopt;
        for (std::size_t digits = i - first; digits < 4; ++digits)
            fraction *= 10;
        // The fraction must come to whole seconds: .5 gives 5000*3600/10000 = 1800, while .3333
        // leaves a remainder and fails.
        if (fraction * 3600 % 10000 != 0)
            return std::nullopt;
        seconds += fraction * 3600 / 10000;
    }
    // The limit is checked before the sign is applied, so -14 passes too; 5.75 gives 20700, a
    // multiple of 900, while 5.1 gives 18360 and fails.
    if (i != text.size() || seconds > 14 * 3600 || seconds % 900 != 0)
        return std::nullopt;
    return negative ? -seconds : seconds;
}

} // namespace lanxing
