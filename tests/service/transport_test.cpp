// SPDX-License-Identifier: MIT
// The request envelope against a scripted peer, and the HTTP client's wire form.
#include "service/encoding.h"
#include "service/rc4.h"
#include "service/server_transport.h"
#include "service/service_keys.h"
#include "tests/server/raw_connection.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <functional>
#include <thread>

namespace lanxing {
namespace {

// Plays the service's side of the envelope in memory.
class ScriptedPeer final : public HttpClient {
public:
    // The exchange reply carries the session key "k", hex-encoded under RC4 with transportKey.
    // postForm below expects calls encrypted with that same key.
    std::string exchangeReply = R"({"errcode":"0","msg":"","data":")" + hexEncode(rc4(transportKey(), "k")) + "\"}";
    // Builds the call reply from the decrypted request.
    std::function<std::string(const Json& request)> callReply = [](const Json&) {
        return std::string(R"({"errcode":"0","msg":"","data":""})");
    };
    std::vector<std::string> bodies;
    Json lastRequest;

    // A body starting with DATA=GETRAND? is the key exchange. Any other body is a call: its layers
    // after the five characters "DATA=" are peeled in reverse, then the JSON is parsed without
    // exceptions.
    net::Result postForm(const std::string&, const std::string& body) override
    {
        bodies.push_back(body);
        if (body.rfind("DATA=GETRAND?", 0) == 0)
            return net::Result::received(exchangeReply);
        std::string escaped = rc4(transportKey(), hexDecode(rc4("k", hexDecode(body.substr(5)))));
        std::string text;
        EXPECT_TRUE(unescapeUrl(escaped, text));
        lastRequest = Json::parse(text, nullptr, false);
        return net::Result::received(callReply(lastRequest));
    }
    net::Result fetchBytes(const std::string&) override { return {}; }
};

// rand arrives as decimal text. The reply is built with the layers decryptReply undoes.
std::string encryptedReply(const Json& request, const std::string& payload)
{
    const auto number = static_cast<std::int32_t>(std::stoi(request.at("rand").get<std::string>()));
    return R"({"errcode":"0","msg":"","data":")"
        + hexEncode(rc4(transportKey(), hexEncode(rc4(replyKey(number), payload)))) + "\"}";
}

struct TransportFixture : ::testing::Test {
    ScriptedPeer peer;
    FixedTickSource ticks{777};
    ServerTransport transport{peer, ticks};
    ServiceResponse response;
    void SetUp() override { transport.setEndpoint("http://peer/", 2216); }
};

TEST_F(TransportFixture, sendsTheRequestObjectWithParametersUpToTheFirstEmpty)
{
    // One call makes two POSTs, the key exchange and the call. The exchange ends in digits from
    // offset 13, the length of "DATA=GETRAND?". The request keys come in a fixed order, and rand
    // is text from 0 to 9999.
    ASSERT_TRUE(transport.callTexts(response, "init"));
    ASSERT_EQ(peer.bodies.size(), 2u);
    EXPECT_EQ(peer.bodies[0].rfind("DATA=GETRAND?", 0), 0u);
    EXPECT_EQ(peer.bodies[0].find_first_not_of("0123456789", 13), std::string::npos);
    const Json& request = peer.lastRequest;
    ASSERT_TRUE(request.is_object());
    std::vector<std::string> keys;
    for (auto it = request.begin(); it != request.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"rand", "funname", "appid", "param"}));
    EXPECT_EQ(request["funname"], "init");
    EXPECT_EQ(request["appid"], "2216");
    EXPECT_EQ(request["param"], Json::array());
    const int rand = std::stoi(request["rand"].get<std::string>());
    EXPECT_GE(rand, 0);
    EXPECT_LE(rand, 9999);

    // callTexts stops the parameters at the first empty text and keeps at most five. callList
    // sends every entry, empty ones included.
    ASSERT_TRUE(transport.callTexts(response, "f", {"一", "", "c"}));
    EXPECT_EQ(peer.lastRequest["param"], Json::array({"一"}));
    ASSERT_TRUE(transport.callTexts(response, "f", {"1", "2", "3", "4", "5", "6"}));
    EXPECT_EQ(peer.lastRequest["param"].size(), 5u);
    ASSERT_TRUE(transport.callList(response, "f", {"a", "", "c"}));
    EXPECT_EQ(peer.lastRequest["param"], Json::array({"a", "", "c"}));
}

TEST_F(TransportFixture, judgesTheResultCodeAsExactText)
{
    struct Case {
        const char* reply;
        bool ok;
        const char* errcode;
        const char* msg;
    } cases[] = {
        {R"({"errcode":0,"msg":"","data":""})", true, "0", ""},
        {R"({"errcode":"0","msg":"好","data":""})", true, "0", "好"},
        {R"({"errcode":"00","msg":"两个零","data":""})", false, "00", "两个零"},
        {R"({"errcode":"3","msg":"拒绝"})", false, "3", "拒绝"},
        {"<html>500</html>", false, "9999", "服务器访问错误!"},
        {"", false, "9999", "服务器访问失败!"},
        {R"({"errcode":"0","msg":"","data":"ABCDEF"})", false, "9999", "服务器访问错误!2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        const std::string reply = c.reply;
        peer.callReply = [reply](const Json&) { return reply; };
        const CallResult call = transport.callTexts(response, "f");
        EXPECT_EQ(call.ok, c.ok);
        // The verdict, in the result and in the response alike.
        EXPECT_EQ(call.errcode, c.errcode);
        EXPECT_EQ(call.msg, c.msg);
        EXPECT_EQ(response.errcode(), c.errcode);
        EXPECT_EQ(response.msg(), c.msg);
    }
}

TEST_F(TransportFixture, unwrapsEncryptedAndPlainPayloads)
{
    // Encrypted data is decrypted into the response. With plainData the data text is parsed as it
    // stands; without it, the same text fails to decrypt.
    peer.callReply = [](const Json& request) { return encryptedReply(request, R"({"drawurl":"http://x/数据"})"); };
    ASSERT_TRUE(transport.callTexts(response, "init"));
    EXPECT_EQ(response.memberText("drawurl"), "http://x/数据");

    peer.callReply = [](const Json&) {
        return std::string(R"({"errcode":"0","msg":"","data":"{\"a\":\"b\"}"})");
    };
    ASSERT_TRUE(transport.callList(response, "getforecast", {"n"}, /*plainData=*/true));
    EXPECT_EQ(response.memberText("a"), "b");
    EXPECT_FALSE(transport.callList(response, "getforecast", {"n"}, /*plainData=*/false));
    EXPECT_EQ(response.msg(), "服务器访问错误!2");
}

TEST_F(TransportFixture, deeplyNestedRepliesAreNotJson)
{
    // Enough levels to overflow the stack of anything that recurses per level.
    const std::string deep = std::string(80000, '[') + std::string(80000, ']');
    // The deep nesting is refused at each stage: in the exchange reply, in the call reply, and
    // inside the decrypted payload, where it gives the "!2" message.
    peer.exchangeReply = R"({"errcode":"0","data":)" + deep + "}";
    EXPECT_FALSE(transport.callTexts(response, "init"));
    EXPECT_EQ(response.errcode(), "9999");
    EXPECT_EQ(response.msg(), "服务器访问错误!");

    peer.exchangeReply = R"({"errcode":"0","msg":"","data":")" + hexEncode(rc4(transportKey(), "k")) + "\"}";
    peer.callReply = [&deep](const Json&) { return R"({"errcode":)" + deep + "}"; };
    EXPECT_FALSE(transport.callTexts(response, "init"));
    EXPECT_EQ(response.msg(), "服务器访问错误!");
    peer.callReply = [&deep](const Json& request) { return encryptedReply(request, R"({"data":)" + deep + "}"); };
    EXPECT_FALSE(transport.callTexts(response, "init"));
    EXPECT_EQ(response.msg(), "服务器访问错误!2");
}

TEST_F(TransportFixture, failedExchangeSendsNoRequest)
{
    struct Case {
        std::string exchange;
        const char* errcode;
        const char* msg;
    } cases[] = {
        {R"({"errcode":"5","msg":"不给"})", "5", "不给"},
        {"", "9999", "服务器访问失败!"},
        {"not json", "9999", "服务器访问错误!"},
        {R"({"errcode":"0","msg":"","data":""})", "9999", "服务器访问失败!"}, // accepted without a key
    };
    // If the exchange fails, only one body is sent. An exchange accepted but carrying an empty key
    // is reported as failure 9999.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exchange);
        peer.bodies.clear();
        peer.exchangeReply = c.exchange;
        const CallResult call = transport.callTexts(response, "init");
        EXPECT_FALSE(call.ok);
        EXPECT_EQ(peer.bodies.size(), 1u);
        EXPECT_EQ(call.errcode, c.errcode);
        EXPECT_EQ(call.msg, c.msg);
        EXPECT_EQ(response.errcode(), c.errcode);
        EXPECT_EQ(response.msg(), c.msg);
    }
}

TEST(CurlHttpClient, postsTheSevenHeadersInOrderAndReturnsAnyBody)
{
    const std::string page = "<html><body>Internal Server Error</body></html>";
    // The peer serves this response once and records the request. postForm returns the 500 page
    // body as it is.
    testing::OneShotPeer peer("HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/html\r\nContent-Length: "
                     + std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n" + page);
    CurlHttpClient http;
    EXPECT_EQ(http.postForm(peer.url(), "DATA=GETRAND?1700000000").body, page);

    const std::string& request = peer.request();
    EXPECT_EQ(request.rfind("POST / HTTP/1.1\r\n", 0), 0u);
    const char* headers[] = {
        "Accept: */*",
        "Accept-Language: zh-CN",
        "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)",
        "Content-Type: application/x-www-form-urlencoded",
        "Accept-Encoding: deflate",
        "Connection: Keep-Alive",
        "Cache-Control: no-cache",
    };
    std::size_t at = 0;
    // Each header is searched for from just past the previous match, so the headers must appear in
    // this order.
    for (const char* header : headers) {
        const std::size_t found = request.find(std::string("\r\n") + header + "\r\n", at);
        ASSERT_NE(found, std::string::npos) << header << "\n" << request;
        at = found + 1;
    }
    // 23 is the length of "DATA=GETRAND?1700000000", so the form body must end the request
    // unchanged.
    EXPECT_EQ(request.substr(request.size() - 23), "DATA=GETRAND?1700000000");
}

TEST(CurlHttpClient, decodesDeflatedBodies)
{
    const std::string text = R"({"errcode":"0","msg":"压缩","data":""})";
    uLongf size = compressBound(static_cast<uLong>(text.size()));
    std::string packed(size, '\0');
    // compress writes a zlib stream, and the reply labels it deflate. The client must give back
    // the original text.
    ASSERT_EQ(compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
                       static_cast<uLong>(text.size())),
              Z_OK);
    packed.resize(size);
    testing::OneShotPeer peer("HTTP/1.1 200 OK\r\nContent-Encoding: deflate\r\nContent-Length: " + std::to_string(packed.size())
                     + "\r\nConnection: close\r\n\r\n" + packed);
    CurlHttpClient http;
    EXPECT_EQ(http.postForm(peer.url(), "DATA=00").body, text);
}

TEST(CurlHttpClient, fetchBytesGivesNothingForErrors)
{
    testing::OneShotPeer peer("HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\nnot found");
    CurlHttpClient http;
    // Unlike postForm, fetchBytes returns no body for an HTTP error status. An unsupported scheme
    // likewise gives a failure with an empty body.
    for (const std::string& url : {peer.url(), std::string("notaprotocol://x")}) {
        const net::Result result = http.fetchBytes(url);
        EXPECT_FALSE(result.ok()) << url;
        EXPECT_EQ(result.body, "") << url;
    }
}

} // namespace
} // namespace lanxing
