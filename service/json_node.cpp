// SPDX-License-Identifier: MIT
#include "service/json_node.h"

#include "common/numbers.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace lanxing {


namespace {

// Positions are 1-based: position 1 is the first member in document order. Position 0, negatives
// and positions past the size give null. The walk starts at begin, so its cost grows with the
// position. `key` is written only when a member is found.
const Json* memberAt(const Json& object, std::int32_t position, std::string* key)
{
    if (!object.is_object() || position < 1 || static_cast<std::size_t>(position) > object.size())
        return nullptr;
    auto it = object.begin();
    std::advance(it, position - 1);
    if (key)
        *key = it.key();
    return &it.value();
}

// Same 1-based rule as memberAt: index 1 maps to array element 0.
const Json* elementAt(const Json& array, std::int32_t index)
{
    if (!array.is_array() || index < 1 || static_cast<std::size_t>(index) > array.size())
        return nullptr;
    return &array[static_cast<std::size_t>(index - 1)];
}

// A member or element as memberAtText reads it.
std::string directText(const Json& value)
{
    // Numbers, booleans and null give empty text here, unlike valueText, which prints numbers and
    // "true".
    if (value.is_string())
        return value.get_ref<const std::string&>();
    if (value.is_object() || value.is_array())
        return JsonNode::valueText(value);
    return {};
}

} // namespace

bool jsonDepthWithin(std::string_view text, std::size_t limit)
{
    // Counts only brackets outside strings, and an escaped quote inside a string does not end it.
    // Example: with limit 2, "[[1]]" passes but "[[[1]]]" fails at the third '['.
    std::size_t depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"': inString = true; break;
        case '[':
        case '{':
            if (++depth > limit)
                return false;
            break;
        case ']':
        case '}':
            // An unmatched closer cannot underflow the counter; depth stays at 0 and balancing is
            // left to the parser.
            if (depth > 0)
                --depth;
            break;
        default: break;
        }
    }
    return true;
}

Json parseJsonText(std::string_view text)
{
    // Depth is checked first, so the recursive parser never sees over-deep text.
    if (!jsonDepthWithin(text))
        return Json(Json::value_t::discarded);
    // With exceptions disabled, a parse error yields a discarded value, which parseText and
    // attachValue treat as no value.
    return Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
}

bool JsonNode::createEmpty()
{
    // The node's kind, fixed at construction, decides which empty container is made; any previous
    // value is dropped.
    m_value = m_kind == JsonType::Array ? Json::array() : Json::object();
    return true;
}

bool JsonNode::parseText(std::string_view text)
{
    m_value = parseJsonText(text);
    // A failed parse still replaces the old value, leaving the node empty rather than holding
    // stale content.
    return !m_value.is_discarded();
}

bool JsonNode::attachValue(Json value)
{
    if (value.is_discarded())
        return false;
    m_value = std::move(value);
    return true;
}

void JsonNode::releaseValue()
{
    // The discarded state serves as "no value" throughout: holdsNoValue, toJsonText and the
    // default of m_value all rely on it.
    m_value = Json(Json::value_t::discarded);
}

std::int32_t JsonNode::childCount() const
{
    return m_value.is_object() || m_value.is_array() ? static_cast<std::int32_t>(m_value.size()) : 0;
}

std::string JsonNode::toJsonText() const
{
    if (m_value.is_discarded())
        return {};
    // Compact output (indent -1). Invalid UTF-8 in strings is replaced rather than thrown on,
    // which keeps the no-throw rule.
    return m_value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

JsonType JsonNode::typeOf(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::null: return JsonType::Null;
    case Json::value_t::boolean: return JsonType::Boolean;
    case Json::value_t::string: return JsonType::String;
    case Json::value_t::number_float: return JsonType::Double;
    case Json::value_t::object: return JsonType::Object;
    case Json::value_t::array: return JsonType::Array;
    // Signed integers are classed by range: 5 gives Int32, and 3000000000 stored as signed gives
    // Int64.
    case Json::value_t::number_integer: {
        const auto v = value.get<std::int64_t>();
        return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max()
            ? JsonType::Int32
            : JsonType::Int64;
    }
    // Unsigned values take the smallest code that holds them: 7 is Int32, 3000000000 is UInt32 and
    // 2^63 is UInt64.
    case Json::value_t::number_unsigned: {
        const auto v = value.get<std::uint64_t>();
        if (v <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
            return JsonType::Int32;
        if (v <= std::numeric_limits<std::uint32_t>::max())
            return JsonType::UInt32;
        return v <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ? JsonType::Int64
                                                                                          : JsonType::UInt64;
    }
    default: return JsonType::None;
    }
}

std::string JsonNode::valueText(const Json& value)
{
    switch (value.type()) {
    // False reads as empty text. This matches valueFromText, where any non-empty text becomes true
    // and empty text becomes false.
    case Json::value_t::boolean: return value.get<bool>() ? "true" : "";
    case Json::value_t::string: return value.get_ref<const std::string&>();
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
    case Json::value_t::object:
    // Numbers, objects and arrays share the compact dump, so 1.5 reads "1.5" and an array reads as
    // its JSON text.
    case Json::value_t::array: return value.dump(-1, ' ', false, Json::error_handler_t::replace);
    default: return {};
    }
}

bool JsonNode::valueFromText(std::string_view text, JsonType type, bool typeGiven, Json& out)
{
    // Without typeGiven, every value is stored as a string, whatever type code was passed.
    switch (typeGiven ? type : JsonType::String) {
    case JsonType::Null: out = nullptr; return true;
    case JsonType::Boolean: out = !text.empty(); return true;
    case JsonType::String: out = std::string(text); return true;
    case JsonType::Int32: out = leadingInteger32(text); return true;
    // Only the text's leading number is read: strtof stops at the first character it cannot use
    // and gives 0 when there is no number.
    case JsonType::Double: out = static_cast<double>(std::strtof(std::string(text).c_str(), nullptr)); return true;
    case JsonType::Int64: out = leadingInteger(text); return true;
    case JsonType::UInt32: out = static_cast<std::uint32_t>(leadingInteger32(text)); return true;
    case JsonType::UInt64:
        out = static_cast<std::uint64_t>(static_cast<std::int64_t>(leadingInteger32(text)));
        return true;
    default: return false;
    }
}

bool JsonObjectNode::setMember(const std::string& key, std::string_view text, JsonType type, bool typeGiven)
{
    Json member;
    // Converts into a local first, so an unknown type code leaves the object unchanged.
    if (!value().is_object() || !valueFromText(text, type, typeGiven, member))
        return false;
    // operator[] appends a new key at the end of the ordered object, or replaces an existing key's
    // value in place, keeping its position.
    mutableValue()[key] = std::move(member);
    return true;
}

bool JsonObjectNode::setMemberNode(const std::string& key, const JsonNode& node)
{
    if (!value().is_object() || node.holdsNoValue())
        return false;
    // Copies the other node's value, so the two nodes stay independent afterwards.
    mutableValue()[key] = node.value();
    return true;
}

std::string JsonObjectNode::memberText(std::string_view key, JsonType* type) const
{
    const Json* member = nullptr;
    // A missing member and a node that holds no object both report None with empty text.
    if (value().is_object()) {
        const auto it = value().find(key);
        if (it != value().end())
            member = &*it;
    }
    if (type)
        *type = member ? typeOf(*member) : JsonType::None;
    return member ? valueText(*member) : std::string();
}

std::string JsonObjectNode::memberAtText(std::int32_t position, JsonType* type, std::string* key) const
{
    const Json* member = memberAt(value(), position, key);
    if (type)
        *type = member ? typeOf(*member) : JsonType::None;
    return member ? directText(*member) : std::string();
}

bool JsonObjectNode::memberNode(std::string_view key, JsonNode& node) const
{
    if (!value().is_object())
        return false;
    const auto it = value().find(key);
    // The member must match the target node's kind, so an array member cannot be copied into a
    // JsonObjectNode, nor an object into a JsonArrayNode.
    if (it == value().end() || typeOf(*it) != node.nodeKind())
        return false;
    // attachValue takes a copy, so later changes to `node` do not touch this object.
    return node.attachValue(*it);
}

bool JsonObjectNode::memberAtNode(std::int32_t position, JsonNode& node, std::string* key) const
{
    // Uses a local key, so the caller's `key` stays untouched when the kind does not match.
    std::string foundKey;
    const Json* member = memberAt(value(), position, &foundKey);
    if (!member || typeOf(*member) != node.nodeKind())
        return false;
    if (key)
        *key = foundKey;
    return node.attachValue(*member);
}

std::int32_t JsonObjectNode::allMembers(std::vector<std::string>& keys, std::vector<std::string>& values,
                                        std::vector<JsonType>& types) const
{
    // The output vectors are cleared only once the node is known to hold an object; on -1 they
    // keep their old contents.
    if (!value().is_object())
        return -1;
    keys.clear();
    values.clear();
    types.clear();
    for (auto it = value().begin(); it != value().end(); ++it) {
        keys.push_back(it.key());
        // Uses directText, not valueText, so numbers and booleans give empty text here, with their
        // type still recorded in `types`.
        values.push_back(directText(it.value()));
        types.push_back(typeOf(it.value()));
    }
    return static_cast<std::int32_t>(keys.size());
}

bool JsonArrayNode::appendText(std::string_view text, JsonType type, bool typeGiven)
{
    Json element;
    if (!value().is_array() || !valueFromText(text, type, typeGiven, element))
        return false;
    mutableValue().push_back(std::move(element));
    return true;
}

bool JsonArrayNode::appendNode(const JsonNode& node)
{
    if (!value().is_array() || node.holdsNoValue())
        return false;
    mutableValue().push_back(node.value());
    return true;
}

std::string JsonArrayNode::elementText(std::int32_t index, JsonType* type) const
{
    const Json* element = elementAt(value(), index);
    if (type)
        *type = element ? typeOf(*element) : JsonType::None;
    return element ? valueText(*element) : std::string();
}

bool JsonArrayNode::elementNode(std::int32_t index, JsonNode& node) const
{
    const Json* element = elementAt(value(), index);
    if (!element || typeOf(*element) != node.nodeKind())
        return false;
    return node.attachValue(*element);
}

std::int32_t JsonArrayNode::allElements(std::vector<std::string>& values, std::vector<JsonType>& types) const
{
    if (!value().is_array())
        return -1;
    values.clear();
    types.clear();
    for (const Json& element : value()) {
        // Unlike allMembers, elements use valueText, so numbers come back as decimal text.
        values.push_back(valueText(element));
        types.push_back(typeOf(element));
    }
    return static_cast<std::int32_t>(values.size());
}

bool ServiceResponse::isOk() const
{
    JsonType type = JsonType::None;
    const std::string code = memberText("errcode", &type);
    // The type check makes a missing "errcode" fail however its empty text would read. A numeric 0
    // and the string "0" both read as the text "0".
    return type != JsonType::None && leadingInteger(code) == 0;
}

} // namespace lanxing
