// SPDX-License-Identifier: MIT
#include "common/digest.h"
#include "common/draw_check.h"
#include "common/hidden_file.h"
#include "common/local_time.h"
#include "common/numbers.h"
#include "common/service_time.h"
#include "common/split.h"
#include "common/system_error_text.h"
#include "common/text_encoding.h"
#include "common/tick_source.h"
#include "tests/support/environment.h"
#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#ifdef _WIN32
#  include <windows.h>
#endif

namespace lanxing {
namespace {

TEST(DrawCheck, readsARealDrawOnceAndGivesBackItsTextsByteForByte)
{
    // The seed may be negative, and the numbers need not be in order; they only have to be a
    // permutation of 1 to 10.
    const DrawRecord real{"1", "20261213050", "2026-12-13 12:00:00", "03,10,01,02,04,05,06,07,08,09", -7};
    const std::optional<Draw> draw = readDraw(real);
    ASSERT_TRUE(draw.has_value());
    EXPECT_EQ(draw->period, 20261213050);
    EXPECT_EQ(draw->numbers, (DrawOrder{3, 10, 1, 2, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(draw->seed, -7);
    // record() gives back all five texts exactly as read, so a record that was read and written
    // again compares equal to the input.
    EXPECT_EQ(draw->record(), real);
    // Period "0" is canonical, and a reversed order, a tag of "x" and an empty time all pass.
    EXPECT_EQ(readDraw(DrawRecord{"x", "0", "", "10,09,08,07,06,05,04,03,02,01", 0})->record().period, "0");
    // Eighteen digits is the longest period accepted; the 19-digit case below is refused.
    EXPECT_EQ(readDraw(DrawRecord{"", "999999999999999999", "", real.numbers, 0})->period, 999999999999999999);

    // Every text a period or an order may be written in but the canonical one
    // is refused, so no draw passes under two texts.
    struct Case {
        const char* period;
        const char* numbers;
    };
    // Refused forms include a leading zero, a sign, spaces, too many digits, a one-digit number, a
    // trailing comma, a repeat, 00 or 11, other separators and digits next to other ASCII
    // characters.
    const Case refused[] = {
        {"", real.numbers.c_str()},
        {"020261213050", real.numbers.c_str()},
        {"+20261213050", real.numbers.c_str()},
        {" 20261213050", real.numbers.c_str()},
        {"20261213050 ", real.numbers.c_str()},
        {"1000000000000000000", real.numbers.c_str()}, // 19 digits
        {"2026121305a", real.numbers.c_str()},
        {"20261213050", "3,10,01,02,04,05,06,07,08,09"},
        {"20261213050", "03,10,01,02,04,05,06,07,08,09,"},
        {"20261213050", "03,10,01,02,04,05,06,07,08,08"},
        {"20261213050", "03,10,01,02,04,05,06,07,08,00"},
        {"20261213050", "03,11,01,02,04,05,06,07,08,09"},
        {"20261213050", "03 10 01 02 04 05 06 07 08 09"},
        {"20261213050", "03,10,01,02,04,05,06,07,08,1a"},
        {"20261213050", "03,10,01,02,04,05,06,07,08,19"},
        {"20261213050", "03,10,01,02,04,05,06,07,0/,09"},
        {"20261213050", "03,10,01,02,04,05,06,07,08;09"},
        {"20261213050", "03,0:,01,02,04,05,06,07,08,09"}, // "0:" is not 10
        {"20261213050", "33,10,02,03,04,05,06,07,08,09"}, // nor "33" 01
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(std::string(c.period) + " / " + c.numbers);
        // Tag, time and seed are fixed at accepted values, so only the period or the numbers can
        // cause a refusal.
        const DrawRecord record{"1", c.period, "", c.numbers, 1};
        EXPECT_FALSE(readDraw(record).has_value());
        // isRealDraw must agree with readDraw on every refused case.
        EXPECT_FALSE(isRealDraw(record));
    }
}

TEST(SplitText, keepsInnerEmptyPiecesAndDropsTheTrailingOne)
{
    using Pieces = std::vector<std::string>;
    struct Case {
        const char* text;
        const char* separator;
        Pieces expected;
    } cases[] = {
        {"", ",", {}},
        {"a", ",", {"a"}},
        {"a,b", ",", {"a", "b"}},
        {"a,,b", ",", {"a", "", "b"}},
        {"a,b,", ",", {"a", "b"}},
        {",a", ",", {"", "a"}},
        {",", ",", {""}},
        {"1|+|2|+|3", "|+|", {"1", "2", "3"}},
        {"冠军| |亚军| |", "| |", {"冠军", "亚军"}},
        {"x\r\ny\r\n", "\r\n", {"x", "y"}},
    };
    // Empty text gives no pieces, a separator on its own gives one empty piece, and separators
    // longer than one character split the same way.
    for (const Case& c : cases)
        EXPECT_EQ(splitText(c.text, c.separator), c.expected) << c.text;

    // Reusing a longer list shrinks it.
    std::vector<std::string> reused{"p", "q", "r", "s"};
    // splitTextInto returns the piece count and resizes the given vector, so the pieces left over
    // from earlier use are removed, not kept.
    EXPECT_EQ(splitTextInto("a,b", ",", reused), 2u);
    EXPECT_EQ(reused, (Pieces{"a", "b"}));
}

TEST(Numbers, leadingIntegerReadsLikeAtoiAndSaturates)
{
    struct Case {
        const char* text;
        std::int64_t expected;
    } cases[] = {
        {"07", 7}, {"10", 10}, {" -12x", -12}, {"+5", 5}, {"abc", 0}, {"", 0},
        {"20261213001", 20261213001}, {"9223372036854775807", INT64_MAX},
        {"99999999999999999999", INT64_MAX}, {"-99999999999999999999", INT64_MIN},
    };
    // Leading spaces and a sign are read, reading stops at the first non-digit, text with no
    // digits gives 0, and values beyond int64 stay at INT64_MAX or INT64_MIN.
    for (const Case& c : cases)
        EXPECT_EQ(leadingInteger(c.text), c.expected) << c.text;
}

TEST(Numbers, canonicalDecimalTakesOneTextPerValue)
{
    struct Case {
        const char* text;
        std::size_t maxDigits;
        std::optional<std::int64_t> value;
    } cases[] = {{"0", 18, 0},       {"20261213051", 18, 20261213051}, {"999999999999999999", 18, 999999999999999999},
                 {"1234", 3, {}},    {"1000000000000000000", 30, {}},  {"", 18, {}},
                 {"00", 18, {}},     {"020261213051", 18, {}},         {"+5", 18, {}},
                 {" 5", 18, {}},     {"5 ", 18, {}},                   {"1e3", 18, {}}};
    // Only plain digits with no leading zero, no sign and no spaces pass; "1234" fails because it
    // has more than three digits.
    for (const Case& c : cases)
        EXPECT_EQ(canonicalDecimal(c.text, c.maxDigits), c.value) << '"' << c.text << '"';
}

TEST(Numbers, parseInt32AcceptsOnlyWholeNumbersInRange)
{
    EXPECT_EQ(parseInt32("-2147483648"), INT32_MIN);
    EXPECT_EQ(parseInt32("+42"), 42);
    // The whole text must be one signed number in int32 range: 2147483648 is one too many, and
    // spaces, letters, a bare sign or two signs are refused.
    for (const char* bad : {"", "2147483648", "12a", " 1", "+-1", "-"})
        EXPECT_EQ(parseInt32(bad), std::nullopt) << bad;
}

TEST(TextEncoding, convertsBetweenUtf8AndGbk)
{
    const std::string gbk = utf8ToGbk("冠军5胆1期");
    EXPECT_EQ(gbk, "\xB9\xDA\xBE\xFC" "5" "\xB5\xA8" "1" "\xC6\xDA");
    EXPECT_EQ(gbkToUtf8(gbk), "冠军5胆1期");
    // A character GBK cannot hold becomes a single '?', and so does a malformed UTF-8 byte.
    EXPECT_EQ(utf8ToGbk("a😀b"), "a?b"); // not in GBK
    EXPECT_EQ(utf8ToGbk("a\xFF" "b"), "a?b"); // malformed UTF-8
    EXPECT_EQ(utf8ToWide("冠军5"), L"冠军5");
}

TEST(Digest, md5OfGbkTitle)
{
    EXPECT_EQ(md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    // The hash is taken over the GBK bytes of the title, not its UTF-8 text, and only the first
    // six hex digits are checked.
    EXPECT_EQ(md5Hex(utf8ToGbk("冠军5胆1期")).substr(0, 6), "dae4cb");
}

} // namespace
} // namespace lanxing

namespace lanxing {
namespace {

TEST(ServiceTime, readsAndWritesTheServicesZone)
{
    // 2026-12-13 12:05:00 in Beijing is 04:05:00 UTC.
    EXPECT_EQ(parseServiceDateTime("2026-12-13 12:05:00"), 1797134700);
    // The service zone is UTC+8 by default: the same clock text read as UTC (offset 0) is 8 × 3600
    // = 28800 seconds later.
    EXPECT_EQ(*parseServiceDateTime("2026-12-13 12:05:00", 0) - *parseServiceDateTime("2026-12-13 12:05:00"), 8 * 3600);
    // Slashes in the date and a missing seconds field are also accepted.
    EXPECT_EQ(*parseServiceDateTime("2026/12/13 12:05"), *parseServiceDateTime("2026-12-13 12:05:00"));
    EXPECT_EQ(formatServiceDateTime(1797134700), "2026-12-13 12:05:00");
    EXPECT_EQ(formatServiceDateTime(1797134700, 0), "2026-12-13 04:05:00");
    // An offset of -5 hours gives 04:05 − 5 h = 23:05 on the day before.
    EXPECT_EQ(formatServiceDateTime(1797134700, -5 * 3600), "2026-12-12 23:05:00");
    // Five hours earlier is 23:05 UTC, which is 07:05 in Beijing, the same service day; thirteen
    // hours earlier is 23:05 Beijing the evening before, so the day number drops by one.
    EXPECT_EQ(serviceDateNumber(1797134700 - 5 * 3600), 20261213); // 07:05 Beijing
    EXPECT_EQ(serviceDateNumber(1797134700 - 13 * 3600), 20261212);
    // In a leap year the leap day is exactly 86400 seconds long and leads into the next day.
    EXPECT_EQ(*parseServiceDateTime("2028-02-29 00:00:00") + 86400, *parseServiceDateTime("2028-03-01 00:00:00"));
    // Refused: a date with no time, month 13, day 30 in February, the leap day in a common year, a
    // time alone, trailing text and hour 24.
    for (const char* bad : {"", "2026-12-13", "2026-13-01 00:00:00", "2026-02-30 00:00:00", "2027-02-29 00:00:00",
                            "12:00", "2026-12-13 12:05:00x", "2026-12-13 24:00:00"})
        EXPECT_FALSE(parseServiceDateTime(bad)) << bad;

    struct Case {
        const char* text;
        std::optional<std::int64_t> seconds;
    } offsets[] = {{"8", 28800},  {"0", 0},         {"5.5", 19800},      {"+9", 32400},     {"-3.5", -12600},
                   {"5.75", 20700}, {"14", 50400},  {"-14", -50400},     {"15", std::nullopt}, {"5.3", std::nullopt},
                   {"", std::nullopt}, {"abc", std::nullopt}, {"8h", std::nullopt}, {"1e1", std::nullopt},
                   {"5,5", std::nullopt}, {".5", std::nullopt}, {"5.", std::nullopt}};
    // Accepted offsets in the table are whole, half or three-quarter hours from −14 to +14, so
    // "5.75" gives 5.75 × 3600 = 20700; 15, 5.3, units, exponents, commas and a bare or trailing
    // point are refused.
    for (const Case& c : offsets)
        EXPECT_EQ(parseUtcOffsetHours(c.text), c.seconds) << c.text;
}

TEST(LocalTime, offsetOfTheLocalZone)
{
    testing::TimeZoneOverride timeZone;
    const std::time_t december = 1797134700; // 2026-12-13 04:05 UTC
    // 160 days before mid-December falls in early July, so New York is on daylight time (−4 h)
    // while the other zones keep one offset.
    const std::time_t july = december - 160 * 86400;
    // Windows' C library knows no zone names, only the form name, hours
    // west of UTC and a daylight-saving name (with the US rules).
    struct Case {
        const char* zone;
        const char* windowsZone;
        std::int64_t december, july;
    } cases[] = {{"UTC", "UTC0", 0, 0},
                 {"Asia/Shanghai", "CST-8", 28800, 28800},
                 {"Asia/Kolkata", "IST-5:30", 19800, 19800},
                 {"America/New_York", "EST5EDT", -18000, -14400}};
    for (const Case& c : cases) {
#ifdef _WIN32
        const char* zone = c.windowsZone;
#else
        const char* zone = c.zone;
#endif
        timeZone.set(zone);
        EXPECT_EQ(localUtcOffsetSeconds(december), c.december) << zone;
        EXPECT_EQ(localUtcOffsetSeconds(july), c.july) << zone;
    }
}

// The system's tick count goes on in milliseconds: the steady clock read
// around two readings bounds the ticks between them, give or take one step
// of the system timer (Windows counts in steps of up to 16 ms).
TEST(TickSource, systemTicksCountMilliseconds)
{
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    using std::chrono::steady_clock;
    SystemTickSource ticks;
    const auto outerStart = steady_clock::now();
    // Each tick reading sits between two clock readings: the inner pair bounds the smallest
    // possible gap and the outer pair the largest.
    const std::uint32_t first = ticks.tickCount();
    const auto innerStart = steady_clock::now();
    std::this_thread::sleep_for(milliseconds(50));
    const auto innerEnd = steady_clock::now();
    const std::uint32_t second = ticks.tickCount();
    const auto outerEnd = steady_clock::now();
    // Unsigned subtraction wraps like the tick count does, so a count that passes 2^32 between
    // readings still gives the right difference.
    const std::int64_t elapsed = static_cast<std::uint32_t>(second - first); // wraps as the count does
    constexpr std::int64_t kStep = 16;
    EXPECT_GE(elapsed, duration_cast<milliseconds>(innerEnd - innerStart).count() - kStep);
    EXPECT_LE(elapsed, duration_cast<milliseconds>(outerEnd - outerStart).count() + kStep);
}

// A fixed tick is taken only from a whole decimal 32-bit value above zero
// (zero would leave every draw unapplied); anything else leaves the
// system's count.
TEST(TickSource, fixedTickFromTheEnvironmentOnlyWhenValid)
{
    const struct {
        const char* text;
        std::uint32_t value;
    } cases[] = {{"12345", 12345u}, {"4294967295", 4294967295u}, {"0000000001", 1u}, {"0", 0u},
                 {"4294967296", 0u}, {"99999999999", 0u}, {"-5", 0u}, {"12a", 0u}, {" 7", 0u}, {"", 0u}};
    // Leading zeros are accepted, zero and values that do not fit 32 bits give 0, and so do signs,
    // spaces, letters and empty text; 0 means no fixed tick.
    for (const auto& c : cases)
        EXPECT_EQ(parseFixedTick(c.text), c.value) << c.text;
    // No value at all (a null pointer) also gives 0.
    EXPECT_EQ(parseFixedTick(nullptr), 0u);

    testing::setEnvironment("LANXING_FIXED_TICK", "777");
    ProgramTickSource fixed;
    // With a valid value in the environment every reading is that number.
    EXPECT_EQ(fixed.tickCount(), 777u);
    testing::setEnvironment("LANXING_FIXED_TICK", "not a tick");
    ProgramTickSource system;
    testing::unsetEnvironment("LANXING_FIXED_TICK");
    SystemTickSource reference;
    // An invalid value leaves the system count, so its reading is within 1000 ms of a
    // SystemTickSource either way; 0xFFFFFC18 is 2^32 − 1000, the wrapped form of a reading up to
    // a second behind.
    const std::uint32_t apart = system.tickCount() - reference.tickCount();
    EXPECT_TRUE(apart < 1000u || apart > 0xFFFFFC18u) << apart; // within a second either way
}

TEST(SystemErrorText, commonCasesInChineseOthersInTheSystemsWords)
{
    const std::pair<std::errc, const char*> cases[] = {
        {std::errc::permission_denied, "没有权限"},
        {std::errc::operation_not_permitted, "没有权限"},
        {std::errc::no_such_file_or_directory, "文件或文件夹不存在"},
        {std::errc::no_space_on_device, "磁盘空间已满"},
        {std::errc::read_only_file_system, "文件系统为只读"},
    };
    for (const auto& [condition, text] : cases) {
        EXPECT_EQ(systemErrorText(std::make_error_code(condition)), text);
        // The error_code and raw int forms give the same text, and both operation_not_permitted
        // and permission_denied give 没有权限.
        EXPECT_EQ(systemErrorText(static_cast<int>(condition)), text);
    }
    const std::error_code other = std::make_error_code(std::errc::broken_pipe);
    // Conditions outside the table fall back to the error code's own message.
    EXPECT_EQ(systemErrorText(other), other.message());

    // What the file system functions report for a missing folder.
    std::error_code missing;
    // The error_code form of std::filesystem::file_size returns static_cast<uintmax_t>(-1) on
    // failure and sets `missing`, which then maps to the missing-file text.
    EXPECT_EQ(std::filesystem::file_size(std::filesystem::path("/nonexistent-lanxing/x"), missing),
              static_cast<std::uintmax_t>(-1));
    EXPECT_EQ(systemErrorText(missing), "文件或文件夹不存在");
}

TEST(HiddenFile, anExistingFileGetsTheHiddenAttributeAndNoOther)
{
    namespace fs = std::filesystem;
    const fs::path dir = testing::scratchPath("lanxing-hidden");
    fs::create_directories(dir);
    // u8path reads the Chinese name as UTF-8 on every platform.
    const fs::path file = dir / fs::u8path("配置.ini");
    const fs::path missing = dir / "missing.ini";
    testing::writeFile(file, "[a]\r\nb=1\r\n");
#ifdef _WIN32
    // Starting read-only shows that hideFile replaces the attributes rather than adding to them.
    ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
#endif
    hideFile(file);
    // A missing file is passed over without error and is not created.
    hideFile(missing);
#ifdef _WIN32
    // Hidden and no longer read-only (Wine shows every file as ready for
    // archiving, whatever was set).
    const DWORD attributes = GetFileAttributesW(file.c_str());
    EXPECT_EQ(attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE), static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN));
    // The attributes go back to normal before the folder is removed.
    SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
#endif
    // Elsewhere there is no such attribute and the file stays as it was.
    EXPECT_EQ(testing::readFile(file), "[a]\r\nb=1\r\n");
    EXPECT_FALSE(fs::exists(missing));
    fs::remove_all(dir);
}

} // namespace
} // namespace lanxing
