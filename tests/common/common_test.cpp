// SPDX-License-Identifier: MIT
#include "common/digest.h"
#include "common/local_time.h"
#include "common/numbers.h"
#include "common/split.h"
#include "common/text_encoding.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace lanxing {
namespace {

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
    for (const Case& c : cases)
        EXPECT_EQ(splitText(c.text, c.separator), c.expected) << c.text;

    // Reusing a longer list shrinks it.
    std::vector<std::string> reused{"p", "q", "r", "s"};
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
    for (const Case& c : cases)
        EXPECT_EQ(leadingInteger(c.text), c.expected) << c.text;
}

TEST(Numbers, parseInt32AcceptsOnlyWholeNumbersInRange)
{
    EXPECT_EQ(parseInt32("-2147483648"), INT32_MIN);
    EXPECT_EQ(parseInt32("+42"), 42);
    for (const char* bad : {"", "2147483648", "12a", " 1", "+-1", "-"})
        EXPECT_EQ(parseInt32(bad), std::nullopt) << bad;
}

TEST(TextEncoding, convertsBetweenUtf8AndGbk)
{
    const std::string gbk = utf8ToGbk("冠军5胆1期");
    EXPECT_EQ(gbk, "\xB9\xDA\xBE\xFC" "5" "\xB5\xA8" "1" "\xC6\xDA");
    EXPECT_EQ(gbkToUtf8(gbk), "冠军5胆1期");
    EXPECT_EQ(utf8ToGbk("a😀b"), "a?b"); // not in GBK
    EXPECT_EQ(utf8ToGbk("a\xFF" "b"), "a?b"); // malformed UTF-8
    EXPECT_EQ(utf8ToWide("冠军5"), L"冠军5");
}

TEST(Digest, md5OfGbkTitle)
{
    EXPECT_EQ(md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(md5Hex(utf8ToGbk("冠军5胆1期")).substr(0, 6), "dae4cb");
}

} // namespace
} // namespace lanxing

namespace lanxing {
namespace {

TEST(LocalTime, offsetOfTheLocalZone)
{
    const char* saved = std::getenv("TZ");
    const std::string restore = saved ? saved : "";
    const std::time_t december = 1797134700; // 2026-12-13 04:05 UTC
    const std::time_t july = december - 160 * 86400;
    struct Case {
        const char* zone;
        std::int64_t december, july;
    } cases[] = {{"UTC", 0, 0},
                 {"Asia/Shanghai", 28800, 28800},
                 {"Asia/Kolkata", 19800, 19800},
                 {"America/New_York", -18000, -14400}};
    for (const Case& c : cases) {
        ::setenv("TZ", c.zone, 1);
        ::tzset();
        EXPECT_EQ(localUtcOffsetSeconds(december), c.december) << c.zone;
        EXPECT_EQ(localUtcOffsetSeconds(july), c.july) << c.zone;
    }
    if (saved)
        ::setenv("TZ", restore.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

} // namespace
} // namespace lanxing
