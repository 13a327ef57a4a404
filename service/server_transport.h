// SPDX-License-Identifier: MIT
#pragma once

#include "common/tick_source.h"
#include "service/http_client.h"
#include "service/json_node.h"

#include <cstdint>
#include <string>
#include <vector>

namespace lanxing {

// The client's own result code and messages for failures on its side.
namespace transport_error {
constexpr const char* kCode = "9999";
constexpr const char* kNoReply = "服务器访问失败!";     // no reply, or no exchange key
constexpr const char* kNotJson = "服务器访问错误!";     // reply is not JSON
constexpr const char* kBadPayload = "服务器访问错误!2"; // payload undecodable or not JSON
} // namespace transport_error

// What a call came to. Its errcode and msg are also left in the response
// the call was given: the service's own, or the client's "9999" record.
struct CallResult {
    bool ok = false;
    std::string errcode; // "0" on success
    std::string msg;
    // Every request of the call got a reply, usable or not; false when one
    // of them got nothing back (no connection, time-out, empty reply).
    bool answered = false;
    // The call's reply text as it arrived (the exchange key, from
    // fetchExchangeKey).
    std::string reply;
    // The number the request carried; the reply's payload is sealed with it.
    std::int32_t requestNumber = 0;

    explicit operator bool() const { return ok; }
};

// One endpoint of the data service. Every call runs a key exchange, then posts
// the function name and its text parameters as JSON under two RC4 layers
// (transport key inside, exchange key outside), checks the reply's result
// code and, on request, decrypts the reply's payload into the response.
// Failures leave their reason in the response: the service's own errcode and
// msg, or the client's "9999" record.
class ServerTransport {
public:
    ServerTransport(HttpClient& http, TickSource& ticks) : m_http(http), m_ticks(ticks) {}

    void setEndpoint(std::string url, std::int32_t appId);
    const std::string& endpoint() const { return m_endpoint; }
    std::int32_t appId() const { return m_appId; }

    // Sends at most five parameters and stops at the first empty one, then
    // as callList.
    CallResult callTexts(ServiceResponse& response, const std::string& function,
                         const std::vector<std::string>& params = {}, bool plainData = false);
    // callRaw, then unwraps "data": left as it is when empty, parsed as JSON
    // with `plainData`, otherwise decrypted and parsed. On success the
    // response holds the payload object (or the whole reply when data is empty).
    CallResult callList(ServiceResponse& response, const std::string& function,
                        const std::vector<std::string>& params, bool plainData = false);
    // One exchange: ok when the reply's "errcode" is exactly the text "0".
    CallResult callRaw(const std::string& function, const std::vector<std::string>& params,
                       ServiceResponse& response);

    // The key exchange: ok with the key as the reply, or the reason in
    // `response`.
    CallResult fetchExchangeKey(ServiceResponse& response);

    // hex(RC4(exchangeKey, hex(RC4(transportKey, escaped))))
    static std::string encryptRequest(std::string_view escapedRequest, std::string_view exchangeKey);
    // The inverse of the service's hex(RC4(transportKey, hex(RC4(replyKey, payload)))).
    static std::string decryptReply(std::string_view data, std::int32_t requestNumber);
    // Replaces the response with {"errcode", "msg", "data"}, all strings.
    static void putError(ServiceResponse& response, const std::string& errcode, const std::string& msg,
                         const std::string& data = {});

    // Seconds since 1970-01-01 08:00 on the local clock (the Unix time of a
    // clock running on UTC+8), sent with the key exchange.
    static std::int64_t exchangeSeconds();

private:
    std::int32_t makeRequestNumber();

    HttpClient& m_http;
    TickSource& m_ticks;
    std::string m_endpoint;
    std::int32_t m_appId = 0;
    JsonObjectNode m_request;
    JsonArrayNode m_params;
};

} // namespace lanxing
