// SPDX-License-Identifier: MIT
#include "service/http_client.h"

#include <curl/curl.h>

namespace lanxing {

namespace {

// Initialised once and never cleaned up: a detached transfer (the start-up
// page's fetch) may still run while the process exits.
void ensureCurlGlobal()
{
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)initialised;
}

struct Sink {
    std::string data;
    bool overflow = false;
};

size_t writeBody(char* ptr, size_t size, size_t count, void* user)
{
    auto* sink = static_cast<Sink*>(user);
    const size_t bytes = size * count;
    if (sink->data.size() + bytes > CurlHttpClient::kMaxBody) {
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

} // namespace

CurlHttpClient::CurlHttpClient() : CurlHttpClient(Timeouts{}) {}

CurlHttpClient::CurlHttpClient(Timeouts timeouts) : m_timeouts(timeouts)
{
    ensureCurlGlobal();
    m_curl = curl_easy_init();
}

CurlHttpClient::~CurlHttpClient()
{
    if (m_curl)
        curl_easy_cleanup(static_cast<CURL*>(m_curl));
}

std::string CurlHttpClient::postForm(const std::string& url, const std::string& body)
{
    return perform(url, &body);
}

std::string CurlHttpClient::fetchBytes(const std::string& url)
{
    return perform(url, nullptr);
}

std::string CurlHttpClient::perform(const std::string& url, const std::string* body)
{
    auto* curl = static_cast<CURL*>(m_curl);
    if (!curl)
        return {};
    curl_easy_reset(curl); // keeps the open connection for the next call
    Sink sink;
    HeaderList headers;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(m_timeouts.connect.count()));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(m_timeouts.total.count()));
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxBody));
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Decode any content encoding curl supports; the explicit header below
    // still tells the service what we ask for.
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    if (body) {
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
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    }
    const CURLcode code = curl_easy_perform(curl);
    if (code != CURLE_OK || sink.overflow)
        return {};
    if (!body) {
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        if (status >= 400)
            return {};
    }
    return std::move(sink.data);
}

} // namespace lanxing
