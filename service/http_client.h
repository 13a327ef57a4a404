// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <chrono>
#include <optional>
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
    // Exchanges started from now on end within `fromNow` of this call (a
    // budget shared by all of them); no value lifts the limit. A client that
    // answers at once (a test's, in memory) has nothing to limit.
    virtual void setTimeLimit(std::optional<std::chrono::milliseconds> fromNow) { (void)fromNow; }
};

// libcurl. Time-outs keep a dead or silent service from hanging the caller;
// https addresses are checked against the system's certificates. One object
// serves one thread at a time and keeps its connection for the next call;
// cancelAll may be called from any thread.
class CurlHttpClient final : public HttpClient {
public:
    struct Timeouts {
        std::chrono::milliseconds connect{5000};
        std::chrono::milliseconds total{20000};
    };

    // A document fetched with its type, after any redirects.
    struct Document {
        std::string body;
        std::string contentType; // the Content-Type header, empty when none
        std::string url;         // the address the body came from
    };

    CurlHttpClient();
    explicit CurlHttpClient(Timeouts timeouts);
    ~CurlHttpClient() override;
    CurlHttpClient(const CurlHttpClient&) = delete;
    CurlHttpClient& operator=(const CurlHttpClient&) = delete;

    std::string postForm(const std::string& url, const std::string& body) override;
    std::string fetchBytes(const std::string& url) override;
    void setTimeLimit(std::optional<std::chrono::milliseconds> fromNow) override;
    // GETs `url`, following redirects within http and https; nothing on
    // failure, a status of 400 and above, or a body longer than `maxBody`
    // (the transfer is abandoned as soon as it passes that size).
    std::optional<Document> fetchDocument(const std::string& url, std::size_t maxBody = kMaxBody);

    // Ends the exchange in flight at once and fails every later one; the
    // object is of no further use (the program is closing).
    void cancelAll();
    bool cancelled() const { return m_cancelled; }

    // Largest body accepted unless a call asks for less; a longer one is a
    // failure.
    static constexpr std::size_t kMaxBody = 16 * 1024 * 1024;
    static constexpr long kMaxRedirects = 5;

private:
    struct Request {
        const std::string* body = nullptr;
        bool followRedirects = false;
        std::string* contentType = nullptr;
        std::string* finalUrl = nullptr;
        std::size_t maxBody = kMaxBody;
    };
    std::string perform(const std::string& url, const Request& request, bool& ok);

    Timeouts m_timeouts;
    std::optional<std::chrono::steady_clock::time_point> m_deadline;
    std::atomic<bool> m_cancelled{false};
    void* m_curl = nullptr;
    void* m_multi = nullptr;
};

} // namespace lanxing
