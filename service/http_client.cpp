// SPDX-License-Identifier: MIT
#include "service/http_client.h"

#include <algorithm>

namespace lanxing {

// Every request starts with this object's connect and total time-outs; each caller then adds what
// its exchange needs.
net::Request CurlHttpClient::request(net::Method method, const std::string& url) const
{
    net::Request request;
    request.method = method;
    request.url = url;
    request.timeouts.connect = m_timeouts.connect;
    request.timeouts.total = m_timeouts.total;
    return request;
}

net::Result CurlHttpClient::postForm(const std::string& url, const std::string& body)
{
    net::Request post = request(net::Method::Post, url);
    post.body = body;
    // An error status still yields its body, as HttpClient::postForm promises; the service's reply
    // carries its own result code.
    post.accept = net::Accept::AnyStatus;
    // The seven headers, in this order, replace curl's own; curl still
    // decodes whatever encoding the service answers with.
    post.headers = {
        "Accept: */*",
        "Accept-Language: zh-CN",
        "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)",
        "Content-Type: application/x-www-form-urlencoded",
        "Accept-Encoding: deflate",
        "Connection: Keep-Alive",
        "Cache-Control: no-cache",
    };
    return m_session.perform(post);
}

net::Result CurlHttpClient::fetchBytes(const std::string& url)
{
    return m_session.perform(request(net::Method::Get, url));
}

net::Result CurlHttpClient::fetchDocument(const std::string& url, std::int64_t maxBytes)
{
    net::Request get = request(net::Method::Get, url);
    get.maxRedirects = kMaxRedirects;
    // The caller's limit is capped at net::kMaxBody, so a larger maxBytes cannot raise the
    // transfer layer's ceiling.
    get.maxBytes = std::min(maxBytes, net::kMaxBody);
    return m_session.perform(get);
}

} // namespace lanxing
