// SPDX-License-Identifier: MIT
// The client's own CPU time per service call, without the network: the key
// exchange and the call are answered from memory with replies prepared in
// advance, so only the client's work (request JSON, escaping, two RC4 layers
// and hex each way, reply parsing and decryption) is measured.
#include "common/program_facts.h"
#include "service/data_client.h"
#include "service/encoding.h"
#include "service/rc4.h"
#include "service/service_keys.h"

#include <benchmark/benchmark.h>

#include <array>

namespace lanxing {
namespace {

class PreparedReplies final : public HttpClient {
public:
    PreparedReplies()
    {
        const std::string key = "0123456789ABCDEF";
        m_exchange = R"({"errcode":"0","msg":"","data":")" + hexEncode(rc4(transportKey(), key)) + "\"}";
        const std::string payload = R"({"data":"1| |20261213001| |2026-12-13 00:05:00| |03,07,01,10,05,02,09,04,08,06| |)"
                                    R"(184467| |1| |20261213002| |2026-12-13 00:10:00"})";
        // One reply for every request number, since the number depends on the clock.
        for (std::int32_t n = 0; n < 10000; ++n)
            m_calls[static_cast<std::size_t>(n)] = R"({"errcode":"0","msg":"","data":")"
                + hexEncode(rc4(transportKey(), hexEncode(rc4(replyKey(n), payload)))) + "\"}";
        m_key = key;
    }

    net::Result postForm(const std::string&, const std::string& body) override
    {
        if (body.compare(0, 13, "DATA=GETRAND?") == 0)
            return net::Result::received(m_exchange);
        m_lastBody = body.size();
        return net::Result::received(m_calls[m_next]);
    }
    net::Result fetchBytes(const std::string&) override { return net::Result::received("20261213001"); }

    // The request number the next call will carry.
    void expect(std::int32_t number) { m_next = static_cast<std::size_t>(number); }

private:
    std::string m_key;
    std::string m_exchange;
    std::array<std::string, 10000> m_calls;
    std::size_t m_next = 0;
    std::size_t m_lastBody = 0;
};

void BM_NewestDrawCall(benchmark::State& state)
{
    auto replies = std::make_unique<PreparedReplies>();
    FixedTickSource ticks(0);
    ServerTransport transport(*replies, ticks);
    transport.setEndpoint("http://bench/data.php", kAppId);
    ServiceResponse response;
    for (auto _ : state) {
        replies->expect(static_cast<std::int32_t>(ServerTransport::exchangeSeconds() % 10000));
        if (!transport.callTexts(response, "newestdraw"))
            state.SkipWithError("call failed");
        benchmark::DoNotOptimize(response.memberText("data"));
    }
}
BENCHMARK(BM_NewestDrawCall)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace lanxing

BENCHMARK_MAIN();
