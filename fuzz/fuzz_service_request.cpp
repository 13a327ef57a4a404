// SPDX-License-Identifier: MIT
// The reference service's request decoding. The first byte chooses how the
// rest is sent: as the raw form body, or as the request JSON sealed under a
// freshly exchanged key (so that the fuzzer reaches the function dispatch).
#include "server/service_core.h"
#include "service/encoding.h"
#include "service/rc4.h"
#include "service/service_keys.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

lanxing::server::ServiceCore& core()
{
    static std::string error;
    static std::unique_ptr<lanxing::server::Lottery> lottery =
        lanxing::server::Lottery::open(":memory:", std::chrono::seconds(300), 60, 1765600000LL * 1000, error);
    static lanxing::server::ServiceCore service(*lottery, {"http://fuzz", lanxing::kAppId, lanxing::kCurrentVersion, "", "notice", {}});
    return service;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace lanxing;
    if (size < 1)
        return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    server::ServiceCore& service = core();
    if (data[0] & 1) {
        service.handlePost(rest, "fuzz");
        return 0;
    }
    const std::string exchange = service.handlePost("DATA=GETRAND?1", "fuzz").body;
    const std::size_t at = exchange.find("\"data\":\"");
    if (at == std::string::npos)
        return 0;
    const std::string hex = exchange.substr(at + 8, exchange.find('"', at + 8) - at - 8);
    const std::string key = rc4(transportKey(), hexDecode(hex));
    const std::string body = "DATA=" + hexEncode(rc4(key, hexEncode(rc4(transportKey(), escapeForUrl(rest)))));
    service.handlePost(body, "fuzz");
    return 0;
}
