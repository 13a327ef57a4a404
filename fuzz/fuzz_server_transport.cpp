// SPDX-License-Identifier: MIT
// The client's transport end to end against a scripted service: the key
// exchange, the sealed call, the reply's result code and its payload, read
// encrypted, as plain JSON and as the raw reply.
#include "common/program_facts.h"
#include "fuzz/scripted_http_client.h"
#include "service/server_transport.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace lanxing;
    fuzzing::ScriptedHttpClient http(data, size);
    FixedTickSource ticks(4321);
    ServerTransport transport(http, ticks);
    transport.setEndpoint("http://fuzz/data.php", kAppId);
    ServiceResponse response;
    for (const bool plain : {false, true}) {
        transport.callTexts(response, "newestdraw", {"1", "", "3"}, plain);
        response.toJsonText();
        response.memberText("data");
        response.isOk();
    }
    transport.callRaw("select_draw", {"50"}, response);
    response.msg();
    response.errcode();
    return 0;
}
