// SPDX-License-Identifier: MIT
#pragma once

#include "net/transfer.h"

#include <chrono>
#include <optional>
#include <string>

namespace lanxing {

// The HTTP exchanges the data service client needs.
class HttpClient {
public:
    virtual ~HttpClient() = default;
    // POSTs `body` unchanged as a form with the client's fixed headers; the
    // (decoded) response body whatever the status.
    virtual net::Result postForm(const std::string& url, const std::string& body) = 0;
    // GETs `url`; a status of 400 and above is a failure.
    virtual net::Result fetchBytes(const std::string& url) = 0;
    // Exchanges started from now on end within `fromNow` of this call (a
    // budget shared by all of them); no value lifts the limit. A client that
    // answers at once (a test's, in memory) has nothing to limit.
    virtual void setTimeLimit(std::optional<std::chrono::milliseconds> fromNow) { (void)fromNow; }
};

// Over the transfer layer. Time-outs keep a dead or silent service from
// hanging the caller; https addresses are checked against the system's
// certificates. One object serves one thread at a time and keeps its
// connection for the next call; cancelAll may be called from any thread.
class CurlHttpClient final : public HttpClient {
public:
    struct Timeouts {
        std::chrono::milliseconds connect{5000};
        std::chrono::milliseconds total{20000};
    };

    CurlHttpClient() : CurlHttpClient(Timeouts{}) {}
    explicit CurlHttpClient(Timeouts timeouts) : m_timeouts(timeouts) {}

    net::Result postForm(const std::string& url, const std::string& body) override;
    net::Result fetchBytes(const std::string& url) override;
    void setTimeLimit(std::optional<std::chrono::milliseconds> fromNow) override { m_session.setDeadline(fromNow); }
    // GETs `url`, following redirects within http and https; the result
    // names the body's Content-Type and the address it came from. A body
    // longer than `maxBytes` is a failure, and its transfer is abandoned as
    // soon as it passes that size.
    net::Result fetchDocument(const std::string& url, std::int64_t maxBytes = net::kMaxBody);

    // Ends the exchange in flight at once and fails every later one; the
    // object is of no further use (the program is closing).
    void cancelAll() { m_session.cancel(); }
    bool cancelled() const { return m_session.cancelled(); }

    static constexpr long kMaxRedirects = 5;

private:
    net::Request request(net::Method method, const std::string& url) const;

    Timeouts m_timeouts;
    net::Session m_session;
};

} // namespace lanxing
