// SPDX-License-Identifier: MIT
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lanxing {

// Objects keep their members in document order, so positions follow the text
// and a writer controls the order it sends.
using Json = nlohmann::ordered_json;

// The deepest nesting of objects and arrays accepted in text from outside.
// Deeper text is refused as not JSON before it is parsed: serialising or
// converting a value recurses once per level, so an unbounded depth is an
// unbounded stack.
constexpr std::size_t kMaxJsonDepth = 64;

// True when no object or array in `text` opens more than `limit` levels
// deep (brackets inside strings do not count). Reads the text once, without
// recursion; says nothing else about whether it is JSON.
bool jsonDepthWithin(std::string_view text, std::size_t limit = kMaxJsonDepth);

// JSON text parsed into a value; a discarded value when the text is not JSON
// or is nested deeper than kMaxJsonDepth.
Json parseJsonText(std::string_view text);

// Type codes of JSON values as the node operations report and take them.
enum class JsonType : std::int32_t {
    None = -1, // missing member, index out of range, no value
    Null = 0,
    Boolean = 1,
    String = 2,
    Int32 = 3,
    Double = 4,
    Int64 = 5,
    Object = 6,
    Array = 7,
    UInt32 = 8,
    UInt64 = 9,
};

// One JSON value held by value (copies are deep), with the conversions
// between JSON values and the texts in which the program passes values
// around. Nothing throws: malformed input gives false, None or empty text.
class JsonNode {
public:
    virtual ~JsonNode() = default;

    // JsonType::Object for object nodes, JsonType::Array for array nodes.
    JsonType nodeKind() const { return m_kind; }

    // Replaces the value with an empty object or array (by the node's kind).
    bool createEmpty();
    // Replaces the value with the parsed text; false (and no value) when the
    // text is not JSON or nests deeper than kMaxJsonDepth.
    bool parseText(std::string_view text);
    // Replaces the value; false and nothing changed when `value` is discarded.
    bool attachValue(Json value);
    // Drops the value.
    void releaseValue();

    bool holdsNoValue() const { return m_value.is_discarded(); }
    const Json& value() const { return m_value; }
    JsonType valueType() const { return typeOf(m_value); }
    // Members of an object or elements of an array; 0 otherwise.
    std::int32_t childCount() const;
    // The value serialised; empty text when there is none.
    std::string toJsonText() const;

    // The type code of a value.
    static JsonType typeOf(const Json& value);
    // A value as text: "true" or empty for booleans, the string, decimal
    // numbers, JSON text for objects and arrays, empty for null and none.
    static std::string valueText(const Json& value);
    // A text converted to a value of the given type (a string when
    // `typeGiven` is false); false for an unknown type code.
    static bool valueFromText(std::string_view text, JsonType type, bool typeGiven, Json& out);

protected:
    explicit JsonNode(JsonType kind) : m_kind(kind) {}
    JsonNode(const JsonNode&) = default;
    JsonNode& operator=(const JsonNode&) = default;

    Json& mutableValue() { return m_value; }

private:
    JsonType m_kind;
    Json m_value = Json(Json::value_t::discarded);
};

class JsonArrayNode;

// Members by key, or by 1-based position in their order.
class JsonObjectNode : public JsonNode {
public:
    JsonObjectNode() : JsonNode(JsonType::Object) {}

    // Adds (or replaces) a member converted from text; false when the node
    // holds no object or the type code is unknown.
    bool setMember(const std::string& key, std::string_view text, JsonType type = JsonType::String,
                   bool typeGiven = false);
    bool setMemberNode(const std::string& key, const JsonNode& node);

    // The member as text; `type` is None (and the text empty) when missing.
    std::string memberText(std::string_view key, JsonType* type = nullptr) const;
    // The member at a 1-based position. Strings are read as they are, objects
    // and arrays as JSON text; other values give an empty text (their type
    // still tells what they are).
    std::string memberAtText(std::int32_t position, JsonType* type = nullptr, std::string* key = nullptr) const;
    // Copies the member into `node` when its type is the node's kind.
    bool memberNode(std::string_view key, JsonNode& node) const;
    bool memberAtNode(std::int32_t position, JsonNode& node, std::string* key = nullptr) const;
    // One entry per member, read as by memberAtText; the count, or -1 when
    // the node does not hold an object.
    std::int32_t allMembers(std::vector<std::string>& keys, std::vector<std::string>& values,
                            std::vector<JsonType>& types) const;
};

// Elements by 1-based index.
class JsonArrayNode : public JsonNode {
public:
    JsonArrayNode() : JsonNode(JsonType::Array) {}

    bool appendText(std::string_view text, JsonType type = JsonType::String, bool typeGiven = false);
    bool appendNode(const JsonNode& node);

    std::string elementText(std::int32_t index, JsonType* type = nullptr) const;
    bool elementNode(std::int32_t index, JsonNode& node) const;
    std::int32_t allElements(std::vector<std::string>& values, std::vector<JsonType>& types) const;
};

// A service reply: "errcode", "msg" and "data".
class ServiceResponse : public JsonObjectNode {
public:
    // True when "errcode", read as text and then as an integer, is 0.
    bool isOk() const;
    std::string msg() const { return memberText("msg"); }
    std::string errcode() const { return memberText("errcode"); }
};

} // namespace lanxing
