// SPDX-License-Identifier: MIT
#include "service/server_transport.h"

#include "common/local_time.h"
#include "service/encoding.h"
#include "service/rc4.h"
#include "service/service_keys.h"

#include <ctime>

namespace lanxing {

using namespace transport_error;

void ServerTransport::setEndpoint(std::string url, std::int32_t appId)
{
    m_endpoint = std::move(url);
    m_appId = appId;
}

std::int64_t ServerTransport::exchangeSeconds()
{
    const std::time_t now = std::time(nullptr);
    // Local wall-clock seconds shifted back eight hours. On a machine at UTC+8 the offset is
    // 28800, so the result equals std::time.
    return static_cast<std::int64_t>(now) + localUtcOffsetSeconds(now) - 8 * 3600;
}

std::int32_t ServerTransport::makeRequestNumber()
{
    // The sum is unsigned, so ticks and seconds add without signed overflow. The % 10000 keeps the
    // number in 0 to 9999: a sum of 1234567 gives 4567.
    const std::uint64_t sum = static_cast<std::uint64_t>(m_ticks.tickCount())
        + static_cast<std::uint64_t>(exchangeSeconds());
    return static_cast<std::int32_t>(sum % 10000);
}

namespace {

// The result with the verdict the response now holds.
CallResult verdict(CallResult result, const ServiceResponse& response)
{
    // Copies whichever record the response holds at this point, the service's own or the one
    // putError wrote.
    result.errcode = response.errcode();
    result.msg = response.msg();
    return result;
}

} // namespace

void ServerTransport::putError(ServiceResponse& response, const std::string& errcode, const std::string& msg,
                               const std::string& data)
{
    // createEmpty comes first, so the error record replaces any earlier content, including a
    // discarded value.
    response.createEmpty();
    // setMember stores strings by default, so "errcode" is the text "9999", which the string
    // comparisons below depend on.
    response.setMember("errcode", errcode);
    response.setMember("msg", msg);
    response.setMember("data", data);
}

CallResult ServerTransport::fetchExchangeKey(ServiceResponse& response)
{
    CallResult result;
    const net::Result reply =
        m_http.postForm(m_endpoint, "DATA=GETRAND?" + std::to_string(exchangeSeconds()));
    result.answered = reply.ok() && !reply.body.empty();
    if (!result.answered) {
        putError(response, kCode, kNoReply);
        return verdict(std::move(result), response);
    }
    if (!response.parseText(reply.body)) {
        putError(response, kCode, kNotJson);
        return verdict(std::move(result), response);
    }
    // The service's own failure code and msg stay in the response untouched.
    if (response.memberText("errcode") != "0")
        return verdict(std::move(result), response);
    // The key arrives hex-encoded and sealed with the transport key. An empty result after
    // decoding counts as failure.
    result.reply = rc4(transportKey(), hexDecode(response.memberText("data")));
    result.ok = !result.reply.empty();
    return verdict(std::move(result), response);
}

std::string ServerTransport::encryptRequest(std::string_view escapedRequest, std::string_view exchangeKey)
{
    // Escaping comes before both layers, and each RC4 output is hex-encoded so the form body stays
    // ASCII.
    const std::string inner = hexEncode(rc4(transportKey(), escapedRequest));
    return hexEncode(rc4(exchangeKey, inner));
}

std::string ServerTransport::decryptReply(std::string_view data, std::int32_t requestNumber)
{
    const std::string inner = rc4(transportKey(), hexDecode(data));
    // Peels the outer transport layer, then the inner layer keyed by this call's request number.
    // Each layer is hex text, so each is hex-decoded before its RC4.
    return rc4(replyKey(requestNumber), hexDecode(inner));
}

CallResult ServerTransport::callRaw(const std::string& function, const std::vector<std::string>& params,
                                   ServiceResponse& response)
{
    // Drawn before the exchange, so the same number goes into the request and later into
    // decryptReply.
    const std::int32_t number = makeRequestNumber();
    // Clears the previous call's content before anything else runs.
    response.releaseValue();
    const CallResult exchange = fetchExchangeKey(response);
    if (!exchange.ok) {
        // An accepted exchange without a key leaves no reason of its own.
        const std::string code = response.memberText("errcode");
        // When the exchange reports errcode "0" but yields an empty key, or carries no errcode at
        // all, the client's no-reply record replaces it.
        if (code.empty() || code == "0")
            putError(response, kCode, kNoReply);
        CallResult failed;
        // The failed result leaves reply and requestNumber empty, so the exchange key is not
        // handed back.
        failed.answered = exchange.answered;
        return verdict(std::move(failed), response);
    }

    // m_request and m_params are members reused across calls, so createEmpty drops the previous
    // call's fields.
    m_request.createEmpty();
    m_request.setMember("rand", std::to_string(number));
    m_request.setMember("funname", function);
    m_request.setMember("appid", std::to_string(m_appId));
    m_params.createEmpty();
    // appendText stores strings by default, so every parameter is sent as a JSON string.
    for (const std::string& param : params)
        m_params.appendText(param);
    m_request.setMemberNode("param", m_params);
    // Drops the key-exchange reply, so it cannot be mistaken for this call's reply.
    response.releaseValue();

    const std::string body = "DATA=" + encryptRequest(escapeForUrl(m_request.toJsonText()), exchange.reply);
    net::Result reply = m_http.postForm(m_endpoint, body);
    CallResult result;
    result.answered = reply.ok() && !reply.body.empty();
    if (!result.answered) {
        putError(response, kCode, kNoReply);
        return verdict(std::move(result), response);
    }
    result.reply = std::move(reply.body);
    // Set only once a reply exists; callList needs it to decrypt the payload.
    result.requestNumber = number;
    if (!response.parseText(result.reply)) {
        putError(response, kCode, kNotJson);
        return verdict(std::move(result), response);
    }
    // Compares the exact text "0": a numeric 0 also reads "0", but "00" does not.
    result.ok = response.memberText("errcode") == "0";
    return verdict(std::move(result), response);
}

CallResult ServerTransport::callList(ServiceResponse& response, const std::string& function,
                                     const std::vector<std::string>& params, bool plainData)
{
    CallResult result = callRaw(function, params, response);
    if (!result.ok)
        return result;
    const std::string data = response.memberText("data");
    // With empty data, the whole reply stays in the response and result.ok stays true.
    if (data.empty())
        return result;
    // The response becomes the payload; the result keeps the reply's verdict.
    const bool parsed =
        plainData ? response.parseText(data) : response.parseText(decryptReply(data, result.requestNumber));
    if (!parsed) {
        // Overwrites the failed payload; ok turns false while answered stays as callRaw set it.
        putError(response, kCode, kBadPayload);
        result.ok = false;
        return verdict(std::move(result), response);
    }
    return result;
}

CallResult ServerTransport::callTexts(ServiceResponse& response, const std::string& function,
                                      const std::vector<std::string>& params, bool plainData)
{
    std::vector<std::string> sent;
    for (const std::string& param : params) {
        // Stops at the first empty parameter even when more follow, and sends at most five: {"a",
        // "", "b"} sends only "a".
        if (param.empty() || sent.size() == 5)
            break;
        sent.push_back(param);
    }
    return callList(response, function, sent, plainData);
}

} // namespace lanxing
