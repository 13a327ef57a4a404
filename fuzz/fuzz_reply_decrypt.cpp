// SPDX-License-Identifier: MIT
// Decodes and decrypts a reply's data member and reads it as JSON.
#include "service/encoding.h"
#include "service/json_node.h"
#include "service/server_transport.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace lanxing;
    if (size < 2)
        return 0;
    const std::int32_t requestNumber = (data[0] << 8 | data[1]) % 10000;
    const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
    hexDecode(text);
    ServiceResponse response;
    response.parseText(ServerTransport::decryptReply(text, requestNumber));
    return 0;
}
