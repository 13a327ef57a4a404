// SPDX-License-Identifier: MIT
#include "service/http_client.h"

#include <curl/curl.h>

#include <algorithm>

namespace lanxing {

namespace {

// libcurl's global state, set up before the first client and released at
// exit; no transfer outlives the objects that own it.
struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    ~CurlGlobal() { curl_global_cleanup(); }
    CurlGlobal(const CurlGlobal&) = delete;
    CurlGlobal& operator=(const CurlGlobal&) = delete;
};

void ensureCurlGlobal()
{
    static const CurlGlobal global;
}

struct Sink {
    std::string data;
    std::size_t limit = 0;
    bool overflow = false;
};

size_t writeBody(char* ptr, size_t size, size_t count, void* user)
{
    auto* sink = static_cast<Sink*>(user);
    const size_t bytes = size * count;
    if (sink->data.size() + bytes > sink->limit) {
        sink->overflow = true;
        return 0; // aborts the transfer
    }
    sink->data.append(ptr, bytes);
    return bytes;
}

struct HeaderList {
    curl_slist* list = nullptr;
    ~HeaderList() { curl_slist_free_all(list); }
    void add(const char* header) { list = curl_slist_append(list, header); }
};

// How long a poll of the transfer waits when nothing happens; a cancel
// wakes it at once.
constexpr int kPollMilliseconds = 1000;

} // namespace

CurlHttpClient::CurlHttpClient() : CurlHttpClient(Timeouts{}) {}

CurlHttpClient::CurlHttpClient(Timeouts timeouts) : m_timeouts(timeouts)
{
    ensureCurlGlobal();
    m_curl = curl_easy_init();
    m_multi = curl_multi_init();
}

CurlHttpClient::~CurlHttpClient()
{
    if (m_curl)
        curl_easy_cleanup(static_cast<CURL*>(m_curl));
    if (m_multi)
        curl_multi_cleanup(static_cast<CURLM*>(m_multi));
}

std::string CurlHttpClient::postForm(const std::string& url, const std::string& body)
{
    bool ok = false;
    Request request;
    request.body = &body;
    std::string reply = perform(url, request, ok);
    return ok ? reply : std::string();
}

std::string CurlHttpClient::fetchBytes(const std::string& url)
{
    bool ok = false;
    std::string reply = perform(url, Request{}, ok);
    return ok ? reply : std::string();
}

std::optional<CurlHttpClient::Document> CurlHttpClient::fetchDocument(const std::string& url, std::size_t maxBody)
{
    Document document;
    Request request;
    request.followRedirects = true;
    request.maxBody = std::min(maxBody, kMaxBody);
    request.contentType = &document.contentType;
    request.finalUrl = &document.url;
    bool ok = false;
    document.body = perform(url, request, ok);
    if (!ok)
        return std::nullopt;
    return document;
}

void CurlHttpClient::setTimeLimit(std::optional<std::chrono::milliseconds> fromNow)
{
    if (fromNow)
        m_deadline = std::chrono::steady_clock::now() + *fromNow;
    else
        m_deadline.reset();
}

void CurlHttpClient::cancelAll()
{
    m_cancelled = true;
    if (m_multi)
        curl_multi_wakeup(static_cast<CURLM*>(m_multi));
}

std::string CurlHttpClient::perform(const std::string& url, const Request& request, bool& ok)
{
    ok = false;
    auto* curl = static_cast<CURL*>(m_curl);
    auto* multi = static_cast<CURLM*>(m_multi);
    if (!curl || !multi || m_cancelled)
        return {};
    std::chrono::milliseconds connect = m_timeouts.connect;
    std::chrono::milliseconds total = m_timeouts.total;
    if (m_deadline) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(*m_deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return {};
        connect = std::min(connect, left);
        total = std::min(total, left);
    }
    curl_easy_reset(curl); // keeps the open connection for the next call
    Sink sink;
    sink.limit = request.maxBody;
    HeaderList headers;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connect.count()));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(total.count()));
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBody));
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    if (request.followRedirects) {
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    }
    // Decode any content encoding curl supports; the explicit header below
    // still tells the service what we ask for.
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    if (request.body) {
        // The seven headers, in this order, replace curl's own.
        headers.add("Accept: */*");
        headers.add("Accept-Language: zh-CN");
        headers.add("User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)");
        headers.add("Content-Type: application/x-www-form-urlencoded");
        headers.add("Accept-Encoding: deflate");
        headers.add("Connection: Keep-Alive");
        headers.add("Cache-Control: no-cache");
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list);
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body->data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
    }

    // The multi interface, so that cancelAll can wake the wait at once.
    CURLcode code = CURLE_FAILED_INIT;
    if (curl_multi_add_handle(multi, curl) != CURLM_OK)
        return {};
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK)
            break;
        if (running == 0) {
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
                if (message->msg == CURLMSG_DONE && message->easy_handle == curl)
                    code = message->data.result;
            }
            break;
        }
        if (m_cancelled || curl_multi_poll(multi, nullptr, 0, kPollMilliseconds, nullptr) != CURLM_OK)
            break;
        if (m_cancelled)
            break;
    }
    curl_multi_remove_handle(multi, curl);
    if (code != CURLE_OK || sink.overflow)
        return {};
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (!request.body && status >= 400)
        return {};
    if (request.contentType) {
        const char* type = nullptr;
        curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type);
        *request.contentType = type ? type : "";
    }
    if (request.finalUrl) {
        const char* effective = nullptr;
        curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective);
        *request.finalUrl = effective ? effective : url;
    }
    ok = true;
    return std::move(sink.data);
}

} // namespace lanxing
