// SPDX-License-Identifier: MIT
#pragma once
// An HttpClient that plays a data service from a fuzz input: the input is a
// list of replies separated by zero bytes, answered in order, one per POST
// or GET. The first byte of each reply chooses its form:
//   0 mod 3: the rest sent as it is;
//   1 mod 3: a key exchange with a fixed key, or, for a call, the rest
//            sealed as the service seals a payload for that call's number;
//   2 mod 3: {"errcode":"0","msg":"","data":REST} with REST as a string.
// So the fuzzer reaches the payload parsing behind the encryption as well as
// the raw replies. Once the input runs out every request gets an empty body.
#include "common/tick_source.h"
#include "service/encoding.h"
#include "service/http_client.h"
#include "service/json_node.h"
#include "service/rc4.h"
#include "service/service_keys.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lanxing::fuzzing {

class ScriptedHttpClient final : public HttpClient {
public:
    ScriptedHttpClient(const std::uint8_t* data, std::size_t size)
        : m_rest(reinterpret_cast<const char*>(data), size)
    {
    }

    net::Result postForm(const std::string&, const std::string& body) override
    {
        std::string_view reply;
        if (!next(reply))
            return {};
        return net::Result::received(answer(body, reply));
    }

    net::Result fetchBytes(const std::string&) override
    {
        std::string_view reply;
        if (!next(reply))
            return {};
        return net::Result::received(std::string(reply));
    }

private:
    static constexpr std::string_view kKey = "0123456789ABCDEF";

    static std::string answer(const std::string& body, std::string_view reply)
    {
        const std::string_view exchange = "DATA=GETRAND?";
        const bool isExchange = body.compare(0, exchange.size(), exchange) == 0;
        const int form = reply.empty() ? 0 : static_cast<unsigned char>(reply.front()) % 3;
        const std::string_view rest = reply.empty() ? reply : reply.substr(1);
        if (form == 1 && isExchange)
            return R"({"errcode":"0","msg":"","data":")" + hexEncode(rc4(transportKey(), kKey)) + R"("})";
        if (form == 1)
            return sealed(body, rest);
        if (form == 2) {
            Json reply2 = Json::object();
            reply2["errcode"] = "0";
            reply2["msg"] = "";
            reply2["data"] = std::string(rest);
            return reply2.dump(-1, ' ', false, Json::error_handler_t::replace);
        }
        return std::string(rest);
    }

    bool next(std::string_view& reply)
    {
        if (m_done)
            return false;
        const std::size_t end = m_rest.find('\0');
        reply = m_rest.substr(0, end);
        if (end == std::string_view::npos)
            m_done = true;
        else
            m_rest.remove_prefix(end + 1);
        return true;
    }

    // The payload under the call's own number, read back from the request as
    // the service reads it (the request was sealed with the fixed key).
    static std::string sealed(const std::string& body, std::string_view payload)
    {
        std::string inner;
        std::string escaped;
        if (body.size() < 5 || !hexDecodeStrict(std::string_view(body).substr(5), inner))
            return {};
        if (!hexDecodeStrict(rc4(kKey, inner), inner) || !unescapeUrl(rc4(transportKey(), inner), escaped))
            return {};
        const Json request = parseJsonText(escaped);
        const auto rand = request.is_object() ? request.find("rand") : request.end();
        if (rand == request.end() || !rand->is_string())
            return {};
        const std::int32_t number = std::stoi(rand->get<std::string>());
        const std::string data = hexEncode(rc4(transportKey(), hexEncode(rc4(replyKey(number), payload))));
        return R"({"errcode":"0","msg":"","data":")" + data + R"("})";
    }

    std::string_view m_rest;
    bool m_done = false;
};

} // namespace lanxing::fuzzing
