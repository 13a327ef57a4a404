// SPDX-License-Identifier: MIT
#include "service/json_node.h"
#include "service/server_transport.h"

#include <gtest/gtest.h>

namespace lanxing {
namespace {

TEST(JsonNode, readsValuesAsText)
{
    // Every value comes back as text. false and null give empty text, objects and arrays give
    // compact JSON, and integers take the smallest kind that fits: 4000000000 is UInt32 and
    // 5000000000 is Int64.
    JsonObjectNode node;
    ASSERT_TRUE(node.parseText(R"({"f":false,"t":true,"z":0,"n":null,"s":"文字","o":{"a":1},"a":[1,"x"],)"
                               R"("big":5000000000,"neg":-3,"d":1.5,"u":4000000000})"));
    struct Case {
        const char* key;
        const char* text;
        JsonType type;
    } cases[] = {
        {"f", "", JsonType::Boolean}, {"t", "true", JsonType::Boolean}, {"z", "0", JsonType::Int32},
        {"n", "", JsonType::Null}, {"s", "文字", JsonType::String}, {"o", R"({"a":1})", JsonType::Object},
        {"a", R"([1,"x"])", JsonType::Array}, {"big", "5000000000", JsonType::Int64},
        {"neg", "-3", JsonType::Int32}, {"d", "1.5", JsonType::Double}, {"u", "4000000000", JsonType::UInt32},
        {"missing", "", JsonType::None},
    };
    for (const Case& c : cases) {
        JsonType type = JsonType::Null;
        EXPECT_EQ(node.memberText(c.key, &type), c.text) << c.key;
        EXPECT_EQ(type, c.type) << c.key;
    }
    EXPECT_EQ(node.childCount(), 11);
}

TEST(JsonNode, positionsFollowTheDocumentOrder)
{
    JsonObjectNode node;
    ASSERT_TRUE(node.parseText(R"({"z":"1","a":2,"m":[3]})"));
    JsonType type = JsonType::None;
    std::string key;
    // Positions count from 1 in document order, not sorted order. A number read by position gives
    // empty text but still reports its type, and a position past the end gives None.
    EXPECT_EQ(node.memberAtText(1, &type, &key), "1");
    EXPECT_EQ(key, "z");
    EXPECT_EQ(node.memberAtText(2, &type, &key), ""); // numbers are not read as strings by position
    EXPECT_EQ(type, JsonType::Int32);
    EXPECT_EQ(node.memberAtText(3, &type, &key), "[3]");
    EXPECT_EQ(node.memberAtText(4, &type), "");
    EXPECT_EQ(type, JsonType::None);

    std::vector<std::string> keys, values;
    std::vector<JsonType> types;
    // Keys come back in document order. A root that is not an object makes the call return -1.
    EXPECT_EQ(node.allMembers(keys, values, types), 3);
    EXPECT_EQ(keys, (std::vector<std::string>{"z", "a", "m"}));

    JsonArrayNode array;
    // Elements also count from 1. Moving a member into a node of the wrong kind fails and leaves
    // that node holding no value.
    EXPECT_TRUE(node.memberNode("m", array));
    EXPECT_EQ(array.elementText(1), "3");
    EXPECT_EQ(array.elementText(2, &type), "");
    EXPECT_EQ(type, JsonType::None);
    JsonObjectNode object;
    EXPECT_FALSE(node.memberNode("m", object)); // an array does not go into an object node
    EXPECT_TRUE(object.holdsNoValue());
    JsonObjectNode holdsArray;
    ASSERT_TRUE(holdsArray.parseText("[1]"));
    EXPECT_EQ(holdsArray.allMembers(keys, values, types), -1); // not an object
}

TEST(JsonNode, writesValuesFromText)
{
    JsonObjectNode node;
    // Setting fails until createEmpty has made an object. Cases: Int32 reads the leading number of
    // "-12x", "-1" wraps to the unsigned maximum, and Null ignores its text.
    EXPECT_FALSE(node.setMember("x", "1")); // no object yet
    ASSERT_TRUE(node.createEmpty());
    struct Case {
        const char* key;
        const char* text;
        JsonType type;
        bool typeGiven;
        const char* json;
    } cases[] = {
        {"b", "0", JsonType::Boolean, true, "true"}, // any non-empty text is true
        {"e", "", JsonType::Boolean, true, "false"},
        {"s", "12", JsonType::Int32, false, "\"12\""}, // without a type: a string
        {"i", "-12x", JsonType::Int32, true, "-12"},
        {"d", "0.5", JsonType::Double, true, "0.5"},
        {"l", "5000000000", JsonType::Int64, true, "5000000000"},
        {"u", "-1", JsonType::UInt32, true, "4294967295"},
        {"w", "-1", JsonType::UInt64, true, "18446744073709551615"},
        {"n", "ignored", JsonType::Null, true, "null"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(node.setMember(c.key, c.text, c.type, c.typeGiven)) << c.key;
        EXPECT_EQ(Json(node.value()[c.key]).dump(), c.json) << c.key;
    }
    // A type value outside the enum makes the set fail.
    EXPECT_FALSE(node.setMember("bad", "1", static_cast<JsonType>(42), true));

    JsonArrayNode params;
    params.createEmpty();
    params.appendText("一");
    params.appendText("2", JsonType::Int32, true);
    // An embedded array reads back as compact JSON with its UTF-8 text kept.
    ASSERT_TRUE(node.setMemberNode("param", params));
    EXPECT_EQ(node.memberText("param"), R"(["一",2])");
}

TEST(JsonNode, failedParseLeavesNoValue)
{
    JsonObjectNode node;
    ASSERT_TRUE(node.parseText("{}"));
    // A failed parse also discards the value an earlier parse left, so nothing stale can be read
    // afterwards.
    EXPECT_FALSE(node.parseText(""));
    EXPECT_TRUE(node.holdsNoValue());
    EXPECT_EQ(node.toJsonText(), "");
    EXPECT_FALSE(node.parseText("<html>500</html>"));
    EXPECT_FALSE(node.parseText("{\"a\":\"\xFF\"}")); // not UTF-8
    EXPECT_EQ(node.memberText("a"), "");
}

// Wraps inside in depth brackets; nested(2) gives "[[0]]".
std::string nested(std::size_t depth, const std::string& inside = "0")
{
    return std::string(depth, '[') + inside + std::string(depth, ']');
}

TEST(JsonNode, refusesTextNestedBeyondTheLimit)
{
    struct Case {
        const char* what;
        std::string text;
        bool accepted;
    };
    // The outer object counts as a level: it plus kMaxJsonDepth - 1 arrays passes, one more is
    // refused. Brackets inside strings, escaped quotes included, do not count. The depth check and
    // the parse must agree.
    const Case cases[] = {
        {"arrays at the limit", R"({"data":)" + nested(kMaxJsonDepth - 1) + "}", true},
        {"arrays one beyond", R"({"data":)" + nested(kMaxJsonDepth) + "}", false},
        {"objects beyond", std::string(kMaxJsonDepth + 1, '{') + std::string(kMaxJsonDepth + 1, '}'), false},
        {"brackets in strings do not count", R"({"data":")" + std::string(1000, '[') + R"("})", true},
        {"escaped quotes stay in the string", R"({"data":"\"[[[[\\"})", true},
        {"80000 levels under errcode", R"({"errcode":)" + nested(80000) + "}", false},
    };
    for (const Case& c : cases) {
        ServiceResponse response;
        EXPECT_EQ(response.parseText(c.text), c.accepted) << c.what;
        EXPECT_EQ(response.holdsNoValue(), !c.accepted) << c.what;
        EXPECT_EQ(jsonDepthWithin(c.text), c.accepted) << c.what;
    }
}

TEST(ServiceResponse, resultCodeAndErrorRecord)
{
    ServiceResponse response;
    // The error record always carries an empty data field beside the code and message.
    ServerTransport::putError(response, "9999", "服务器访问失败!");
    EXPECT_EQ(response.toJsonText(), R"({"errcode":"9999","msg":"服务器访问失败!","data":""})");
    EXPECT_FALSE(response.isOk());
    EXPECT_EQ(response.errcode(), "9999");
    EXPECT_EQ(response.msg(), "服务器访问失败!");

    ASSERT_TRUE(response.parseText(R"({"errcode":0,"msg":"ok"})"));
    EXPECT_TRUE(response.isOk());
    EXPECT_EQ(response.errcode(), "0");
    ASSERT_TRUE(response.parseText(R"({"errcode":"00"})"));
    // Read as an integer, "00" passes isOk. A reply without errcode does not.
    EXPECT_TRUE(response.isOk()); // as an integer 00 is 0; the transport compares the exact text
    ASSERT_TRUE(response.parseText(R"({"msg":"no code"})"));
    EXPECT_FALSE(response.isOk());
}

} // namespace
} // namespace lanxing
