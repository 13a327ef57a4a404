// SPDX-License-Identifier: MIT
#include "service/draw_text.h"
#include "service/encoding.h"
#include "service/rc4.h"
#include "service/server_transport.h"
#include "service/service_keys.h"
#include "tests/support/environment.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace lanxing {
namespace {

TEST(Hex, encodesUpperCaseAndDecodesEitherCase)
{
    // Encoding gives two upper-case digits per byte. Lenient decoding reads an odd trailing digit
    // alone, so "ABC" gives 0xAB then 0x0C.
    EXPECT_EQ(hexEncode(std::string("\x00\x0F\xAB", 3)), "000FAB");
    EXPECT_EQ(hexEncode(""), "");
    EXPECT_EQ(hexDecode("000fab"), std::string("\x00\x0F\xAB", 3));
    EXPECT_EQ(hexDecode("000FAB"), std::string("\x00\x0F\xAB", 3));
    EXPECT_EQ(hexDecode("ABC"), std::string("\xAB\x0C", 2));
    EXPECT_EQ(hexDecode(""), "");

    std::string out = "kept";
    // The strict decoder rejects odd length, non-hex characters and spaces. On any failure it
    // leaves out exactly as it was.
    EXPECT_TRUE(hexDecodeStrict("00ff", out));
    EXPECT_EQ(out, std::string("\x00\xFF", 2));
    for (const char* bad : {"ABC", "0G", "  "}) {
        out = "kept";
        EXPECT_FALSE(hexDecodeStrict(bad, out)) << bad;
        EXPECT_EQ(out, "kept");
    }
}

TEST(UrlEscaping, keepsLettersAndDigitsAndEscapesTheRestAsUtf8)
{
    // Only ASCII letters and digits pass through. Every other byte, each of the three UTF-8 bytes
    // of 冠 included, becomes an upper-case %XX.
    EXPECT_EQ(escapeForUrl("abcXYZ019"), "abcXYZ019");
    EXPECT_EQ(escapeForUrl("%"), "%25");
    EXPECT_EQ(escapeForUrl(" "), "%20");
    EXPECT_EQ(escapeForUrl("冠"), "%E5%86%A0");
    EXPECT_EQ(escapeForUrl("{\"a\":[1]}|^`\\<>"), "%7B%22a%22%3A%5B1%5D%7D%7C%5E%60%5C%3C%3E");

    const std::string text = "{\"funname\":\"冠军 5胆\",\"x\":\"%+&=?#\"}";
    std::string back;
    // Unescaping restores the exact text and rejects a truncated or non-hex escape.
    ASSERT_TRUE(unescapeUrl(escapeForUrl(text), back));
    EXPECT_EQ(back, text);
    for (const char* bad : {"%", "%4", "%G0", "a%2"})
        EXPECT_FALSE(unescapeUrl(bad, back)) << bad;
}

TEST(Rc4, matchesPublishedVectorsAndIsItsOwnInverse)
{
    // Known-answer checks. Because the cipher is a stream XOR, applying it twice with the same key
    // restores the text, and empty input gives empty output.
    EXPECT_EQ(hexEncode(rc4("Key", "Plaintext")), "BBF316E8D940AF0AD3");
    EXPECT_EQ(hexEncode(rc4("Wiki", "pedia")), "1021BF0420");
    EXPECT_EQ(hexEncode(rc4("Secret", "Attack at dawn")), "459448701A190F4FA514250A38D4");
    EXPECT_EQ(rc4("Secret", rc4("Secret", "往返")), "往返");
    EXPECT_EQ(rc4("k", ""), "");
}

TEST(ServiceKeys, replyKeyIsRequestNumberTimesFactorAndEnvironmentOverrides)
{
    const std::string builtIn = transportKey();
    EXPECT_FALSE(builtIn.empty());
    // The reply key is the decimal text of request number times factor. With the factor overridden
    // to 11, 9999 gives 109989, and unsetting the variables brings back the built-in key.
    EXPECT_EQ(replyKey(0), "0");
    EXPECT_EQ(replyKey(3), std::to_string(3 * replyKeyFactor()));

    lanxing::testing::setEnvironment("LANXING_TRANSPORT_KEY", "another-key");
    lanxing::testing::setEnvironment("LANXING_REPLY_FACTOR", "11");
    EXPECT_EQ(transportKey(), "another-key");
    EXPECT_EQ(replyKey(9999), "109989");
    lanxing::testing::unsetEnvironment("LANXING_TRANSPORT_KEY");
    lanxing::testing::unsetEnvironment("LANXING_REPLY_FACTOR");
    EXPECT_EQ(transportKey(), builtIn);
}

TEST(Envelope, replyLayersUndoTheServicesEncryption)
{
    const std::string payload = "{\"data\":\"开奖\"}";
    const std::int32_t number = 4321;
    // The reply nests two layers: RC4 with replyKey(number) then hex, inside RC4 with transportKey
    // then hex. decryptReply peels both, and a different number yields a different key and other
    // text.
    const std::string data = hexEncode(rc4(transportKey(), hexEncode(rc4(replyKey(number), payload))));
    EXPECT_EQ(ServerTransport::decryptReply(data, number), payload);
    EXPECT_NE(ServerTransport::decryptReply(data, number + 1), payload);

    const std::string body = ServerTransport::encryptRequest("%7B%7D", "exchange");
    // A request body is the text under RC4 with transportKey, hex-encoded, then RC4 with the
    // exchange key, hex-encoded again. Undoing both in reverse gives back the escaped text.
    EXPECT_EQ(rc4(transportKey(), hexDecode(rc4("exchange", hexDecode(body)))), "%7B%7D");
}

TEST(DrawText, cutsTheTablePayloadOutOfTheRawReply)
{
    // The data field holds escaped JSON. The cut takes the text between the markers without
    // unescaping, so the escaped line breaks stay in the payload.
    const std::string raw =
        "{\"errcode\":\"0\",\"msg\":\"\",\"data\":\"{\\\"data\\\":\\\"a|+|b\\\\r\\\\nc|+|d\\\"}\"}";
    EXPECT_EQ(cutDrawTablePayload(raw), "a|+|b\\\\r\\\\nc|+|d");
    EXPECT_EQ(cutDrawTablePayload("{\"errcode\":\"0\",\"data\":\"\"}"), "");
    EXPECT_EQ(cutDrawTablePayload("data\\\"}\""), ""); // markers overlap: nothing between them
}

TEST(DrawText, readsTablesByTheFlatFieldList)
{
    struct Case {
        const char* payload;
        DrawTable expected;
    } cases[] = {
        {"1|+|2|+|3|+|4|+|5\\\\r\\\\n6|+|7|+|8|+|9|+|10\\\\r\\\\nA|+|B|+|C|+|D|+|E",
         {{"1", "2", "3", "4", "5"}, {"6", "7", "8", "9", "10"}, {"A", "B", "C", "D", "E"}}},
        // Lines of 5 and 6 fields: 11 fields over 2 rows, 5 columns, the last dropped.
        {"1|+|2|+|3|+|4|+|5\\\\r\\\\n6|+|7|+|8|+|9|+|10|+|11", {{"1", "2", "3", "4", "5"}, {"6", "7", "8", "9", "10"}}},
        // A trailing line break gives no empty row.
        {"1|+|2\\\\r\\\\n", {{"1", "2"}}},
        // Fewer fields than lines: an empty table.
        {"1\\\\r\\\\n\\\\r\\\\n|+|", {}},
    };
    // Rows are split at escaped line breaks and fields at |+|. The column count comes from the
    // first line, and the flat field list is dealt into full rows only. Any result replaces the
    // old table.
    for (const Case& c : cases) {
        DrawTable table{{"old"}};
        parseDrawTable(c.payload, table);
        EXPECT_EQ(table, c.expected) << c.payload;
    }
    DrawTable kept{{"old"}};
    // An empty payload leaves the table as it was.
    parseDrawTable("", kept);
    EXPECT_EQ(kept, (DrawTable{{"old"}}));
}

TEST(DrawText, acceptsOnlyEightPieceNewestDraws)
{
    // Pieces are separated by "| |". Eight pieces give the current period, time, numbers and seed,
    // then the next period and time. Nine are refused, and seven, after the empty last field is
    // dropped, are refused as well.
    const std::string eight = "1| |20261213001| |2026-12-13 00:05:00| |01,02,03,04,05,06,07,08,09,10| |-77| |1| |"
                              "20261213002| |2026-12-13 00:10:00";
    DrawPair pair;
    ASSERT_TRUE(drawPairFromPieces(splitNewestDraw(eight), pair));
    EXPECT_EQ(pair.current.period, "20261213001");
    EXPECT_EQ(pair.current.seed, -77);
    EXPECT_EQ(pair.next.period, "20261213002");
    EXPECT_EQ(pair.next.drawTime, "2026-12-13 00:10:00");
    EXPECT_TRUE(pair.next.numbers.empty());

    EXPECT_FALSE(drawPairFromPieces(splitNewestDraw(eight + "| |x"), pair));   // nine
    EXPECT_EQ(splitNewestDraw(eight.substr(0, eight.rfind("| |") + 3)).size(), 7u); // empty last field dropped
    EXPECT_FALSE(drawPairFromPieces(splitNewestDraw(eight.substr(0, eight.rfind("| |") + 3)), pair));
}

} // namespace
} // namespace lanxing
