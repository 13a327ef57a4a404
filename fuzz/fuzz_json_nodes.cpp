// SPDX-License-Identifier: MIT
// Reads a reply body the way the client does.
#include "service/json_node.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace lanxing;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ServiceResponse response;
    // Text the parser rejects ends the run, so the accessors below only ever see a parsed
    // response.
    if (!response.parseText(text))
        return 0;
    response.isOk();
    response.msg();
    response.errcode();
    response.memberText("data");
    response.toJsonText();
    std::vector<std::string> keys, values;
    std::vector<JsonType> types;
    response.allMembers(keys, values, types);
    // Indexes run from 0 to childCount()+1, so the accessors also meet positions past the last
    // member.
    for (std::int32_t i = 0; i <= response.childCount() + 1; ++i) {
        JsonType type;
        std::string key;
        response.memberAtText(i, &type, &key);
        JsonObjectNode object;
        JsonArrayNode array;
        if (response.memberAtNode(i, array)) {
            // The vectors already filled by allMembers are reused here.
            array.allElements(values, types);
            array.elementText(1, &type);
            array.elementNode(1, object);
        }
        // Object conversion is tried at every index, whether or not the member was an array.
        response.memberAtNode(i, object);
    }
    return 0;
}
