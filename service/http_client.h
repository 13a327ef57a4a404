// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <string>

namespace lanxing {

// The HTTP exchanges the data service client needs. An empty result is the
// only failure signal.
class HttpClient {
public:
    virtual ~HttpClient() = default;
    // POSTs `body` unchanged as a form with the client's fixed headers and
    // returns the (decoded) response body whatever the status.
    virtual std::string postForm(const std::string& url, const std::string& body) = 0;
    // GETs `url`; the body of a successful response, empty otherwise.
    virtual std::string fetchBytes(const std::string& url) = 0;
};

// libcurl. Time-outs keep a dead or silent service from hanging the caller;
// https addresses are checked against the system's certificates. One object
// serves one thread at a time and keeps its connection for the next call.
class CurlHttpClient final : public HttpClient {
public:
    struct Timeouts {
        std::chrono::milliseconds connect{5000};
        std::chrono::milliseconds total{20000};
    };

    CurlHttpClient();
    explicit CurlHttpClient(Timeouts timeouts);
    ~CurlHttpClient() override;
    CurlHttpClient(const CurlHttpClient&) = delete;
    CurlHttpClient& operator=(const CurlHttpClient&) = delete;

    std::string postForm(const std::string& url, const std::string& body) override;
    std::string fetchBytes(const std::string& url) override;

    // Largest body accepted; a longer one is a failure.
    static constexpr std::size_t kMaxBody = 16 * 1024 * 1024;

private:
    std::string perform(const std::string& url, const std::string* body);

    Timeouts m_timeouts;
    void* m_curl = nullptr;
};

} // namespace lanxing
