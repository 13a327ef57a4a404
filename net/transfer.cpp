// SPDX-License-Identifier: MIT
#include "net/transfer.h"

#include <curl/curl.h>

#include <algorithm>

namespace lanxing::net {

namespace {

// libcurl's global state, set up before the first session and released at
// exit; no transfer outlives the sessions that own it.
struct CurlGlobal {
    // ok records whether curl_global_init succeeded, and the destructor cleans up only in that
    // case, so a failed init is never paired with a cleanup.
    CurlGlobal() : ok(curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK) {}
    ~CurlGlobal()
    {
        if (ok)
            curl_global_cleanup();
    }
    CurlGlobal(const CurlGlobal&) = delete;
    CurlGlobal& operator=(const CurlGlobal&) = delete;
    bool ok;
};

// The function-local static runs curl_global_init once, on the first call, and every later call
// returns the stored result. Session's constructor calls it before creating any handle.
bool curlReady()
{
    static const CurlGlobal global;
    return global.ok;
}

// How long a poll of the transfer waits when nothing happens (curl wakes it
// earlier for its own timers); a cancel wakes it at once.
constexpr int kPollMilliseconds = 1000;

// Owns the curl_slist built from the headers in their given order. The list stays null when there
// are no headers, and setOptions then sets no header option. curl uses the list without copying
// it, so it must live until the transfer ends.
struct HeaderList {
    explicit HeaderList(const std::vector<std::string>& headers)
    {
        for (const std::string& header : headers)
            list = curl_slist_append(list, header.c_str());
    }
    ~HeaderList() { curl_slist_free_all(list); }
    HeaderList(const HeaderList&) = delete;
    HeaderList& operator=(const HeaderList&) = delete;
    curl_slist* list = nullptr;
};

long statusOf(CURL* curl)
{
    // Stays 0 when no answer arrived, because curl then leaves it unchanged.
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

// True when a 206 answer's Content-Range ("bytes FIRST-LAST/TOTAL") starts at
// `offset`: the only part that can follow the bytes already kept.
bool partStartsAt(CURL* curl, std::int64_t offset)
{
    curl_header* header = nullptr;
    // Index 0 with request -1 takes the header from the last request, the one after any redirects.
    if (curl_easy_header(curl, "Content-Range", 0, CURLH_HEADER, -1, &header) != CURLHE_OK || !header->value)
        return false;
    const std::string_view value = header->value;
    constexpr std::string_view unit = "bytes ";
    if (value.substr(0, unit.size()) != unit)
        return false;
    // Example: "bytes 500-999/2000" with offset 500 gives first = "500", so start is 500 and the
    // part is accepted. Without a dash, first is empty and the part is refused.
    const std::size_t dash = value.find('-', unit.size());
    const std::string_view first = value.substr(unit.size(), dash == std::string_view::npos ? 0 : dash - unit.size());
    // Up to 18 digits keeps start below the int64 limit in the loop below.
    if (first.empty() || first.size() > 18)
        return false;
    std::int64_t start = 0;
    for (const char c : first) {
        if (c < '0' || c > '9')
            return false;
        start = start * 10 + (c - '0');
    }
    return start == offset;
}

// One exchange in progress: where its body goes and what went wrong.
struct Exchange {
    // It holds references only, so the request and the cancel flag must outlive the exchange;
    // perform keeps both alive until it returns.
    Exchange(CURL* handle, const Request& asked, const std::atomic<bool>& cancelFlag)
        : curl(handle), request(asked), cancelled(cancelFlag)
    {
    }
    CURL* curl;
    const Request& request;
    const std::atomic<bool>& cancelled;
    std::string body;
    std::int64_t taken = 0;    // body bytes received
    std::int64_t position = 0; // where in the resource the next byte belongs
    // Set by the first check, so receive judges the answer only once, on its first piece.
    bool checked = false;
    Failure failure = Failure::None;

    // Judges the answer before its first byte is taken (or at its end, when
    // it has none): its status, the part it holds, and where it starts.
    bool check(bool bodyFollows)
    {
        checked = true;
        const long status = statusOf(curl);
        const bool rangeAsked = request.offset > 0;
        bool accepted = true;
        switch (request.accept) {
        case Accept::AnyStatus:
            break;
        case Accept::Below400:
            // A status of 0 means no answer arrived, and it is refused.
            accepted = status > 0 && status < 400;
            break;
        case Accept::Only200:
            // Another part than the one asked for would be put in the wrong place.
            accepted = status == 200 || (status == 206 && partStartsAt(curl, request.offset));
            break;
        }
        if (!accepted) {
            failure = Failure::Status;
            return false;
        }
        // The resource offset of the first byte: for a part, where the range starts. This makes
        // maxBytes count from the resource's start. Example: offset 500 with a 206 gives position
        // 500.
        position = status == 206 && rangeAsked ? request.offset : 0;
        // A whole resource instead of the asked-for rest.
        if (bodyFollows && rangeAsked && status == 200 && request.sink && !request.sink->restart()) {
            failure = Failure::Sink;
            return false;
        }
        return true;
    }
};

// curl's write callback. Returning anything other than bytes makes curl abort the transfer. The
// failure it records tells perform the real reason, which ranks above curl's error code.
size_t receive(char* data, size_t size, size_t count, void* user)
{
    auto* exchange = static_cast<Exchange*>(user);
    // Checked for each piece, so a cancel stops the transfer at the next piece even between polls.
    if (exchange->cancelled.load())
        return 0;
    if (!exchange->checked && !exchange->check(true))
        return 0;
    const size_t bytes = size * count;
    const auto length = static_cast<std::int64_t>(bytes);
    // Example: maxBytes 1000, position 900 and a 200-byte piece give 1100, which is over the
    // limit, so the result is TooLarge and nothing of the piece is kept.
    if (exchange->position + length > exchange->request.maxBytes) {
        exchange->failure = Failure::TooLarge;
        return 0;
    }
    if (exchange->request.sink) {
        if (!exchange->request.sink->append(std::string_view(data, bytes))) {
            exchange->failure = Failure::Sink;
            return 0;
        }
    } else {
        exchange->body.append(data, bytes);
    }
    // position follows the place in the resource, while taken counts only the bytes of this
    // answer, which perform reports as Result::bytes.
    exchange->position += length;
    exchange->taken += length;
    return bytes;
}

// The header list and the POST body are used by curl without copying. So headers, request and
// exchange must stay alive for the whole transfer, and perform keeps them alive.
void setOptions(CURL* curl, const Request& request, const HeaderList& headers, std::chrono::milliseconds connect,
                std::optional<std::chrono::milliseconds> total, const std::string& range, Exchange& exchange)
{
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    // Keeps curl from using signals for its timeouts, which matters when perform runs off the main
    // thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connect.count()));
    if (total)
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(total->count()));
    // Fewer than 1 byte per second for stall seconds aborts with a time-out, which perform reports
    // as TimedOut.
    if (request.timeouts.stall) {
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.timeouts.stall->count()));
    }
    // With 0, a redirect answer is not followed; its own status is judged by accept.
    if (request.maxRedirects > 0) {
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, request.maxRedirects);
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    }
    // "": every encoding curl can decode; explicit headers still say what
    // is asked for.
    if (request.decodeContent)
        curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    if (headers.list)
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list);
    // A whole resource announced longer than the limit is refused before
    // its body; a part is counted as it arrives.
    if (request.method != Method::Head && request.offset == 0)
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBytes));
    // An open-ended range such as "500-", which asks for everything from the offset on.
    if (request.offset > 0)
        curl_easy_setopt(curl, CURLOPT_RANGE, range.c_str());
    if (request.receiveBuffer > 0)
        curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, request.receiveBuffer);
    switch (request.method) {
    case Method::Get:
        break;
    case Method::Head:
        // HEAD never delivers a body, so receive is never called, and perform judges the answer
        // with check(false).
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
        break;
    case Method::Post:
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        break;
    }
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, receive);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &exchange);
}

} // namespace

Result Result::received(std::string body, long status)
{
    Result result;
    result.failure = Failure::None;
    result.status = status;
    result.bytes = static_cast<std::int64_t>(body.size());
    result.body = std::move(body);
    return result;
}

// Status, byte count and body stay at their defaults: 0, 0 and empty.
Result Result::failed(Failure failure, std::string error)
{
    Result result;
    result.failure = failure;
    result.error = std::move(error);
    return result;
}

Session::Session()
{
    // If global init failed, both handles stay null and every perform fails with Network.
    if (!curlReady())
        return;
    m_curl = curl_easy_init();
    m_multi = curl_multi_init();
}

Session::~Session()
{
    if (m_curl)
        curl_easy_cleanup(static_cast<CURL*>(m_curl));
    if (m_multi)
        curl_multi_cleanup(static_cast<CURLM*>(m_multi));
}

void Session::setDeadline(std::optional<std::chrono::milliseconds> fromNow)
{
    // An absolute steady-clock time, so every later perform gets only what remains of the one
    // budget.
    if (fromNow)
        m_deadline = std::chrono::steady_clock::now() + *fromNow;
    else
        m_deadline.reset();
}

void Session::cancel()
{
    // The flag is set before the wakeup, so the woken loop in perform sees it. curl_multi_wakeup
    // interrupts a curl_multi_poll waiting on another thread.
    m_cancelled = true;
    if (m_multi)
        curl_multi_wakeup(static_cast<CURLM*>(m_multi));
}

Result Session::perform(const Request& request)
{
    auto* curl = static_cast<CURL*>(m_curl);
    auto* multi = static_cast<CURLM*>(m_multi);
    if (!curl || !multi)
        return Result::failed(Failure::Network, "libcurl unavailable");
    if (m_cancelled)
        return Result::failed(Failure::Cancelled, "cancelled");
    std::chrono::milliseconds connect = request.timeouts.connect;
    std::optional<std::chrono::milliseconds> total = request.timeouts.total;
    // Example: 3000 ms left, a connect limit of 5000 and no total limit give connect 3000 and
    // total 3000.
    if (m_deadline) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(*m_deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return Result::failed(Failure::TimedOut, "time limit reached");
        connect = std::min(connect, left);
        total = total ? std::min(*total, left) : left;
    }

    // Clears the options of the previous request, so none of them carries over into this one.
    curl_easy_reset(curl); // keeps the open connection for the next exchange
    const HeaderList headers(request.headers);
    // Built even when no range is asked for, because setOptions takes it by reference; curl reads
    // it only when offset is above 0.
    const std::string range = std::to_string(request.offset) + "-";
    Exchange exchange(curl, request, m_cancelled);
    setOptions(curl, request, headers, connect, total, range, exchange);

    // The multi interface, so that cancel() can wake the wait at once.
    CURLcode code = CURLE_FAILED_INIT;
    if (curl_multi_add_handle(multi, curl) != CURLM_OK)
        return Result::failed(Failure::Network, "libcurl refused the transfer");
    // curl_multi_perform drives the transfer, and curl_multi_poll then sleeps until there is
    // socket activity, a curl timer, a cancel wakeup, or kPollMilliseconds have passed.
    for (;;) {
        int running = 0;
        // When the multi call fails, code keeps CURLE_FAILED_INIT, which perform reports as
        // Network.
        if (curl_multi_perform(multi, &running) != CURLM_OK)
            break;
        // No running transfer means it finished, and the DONE message for this handle carries
        // curl's result code.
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
        // Checked again after the poll, because a cancel is what wakes it.
        if (m_cancelled)
            break;
    }
    // Detached so that the same easy handle can be added again by the next perform.
    curl_multi_remove_handle(multi, curl);

    Result result;
    result.status = statusOf(curl);
    result.bytes = exchange.taken;
    // The order decides which reason is reported. A cancel comes first, then the exchange's own
    // failure: receive returning 0 shows up in curl only as a write error. Then curl's code, and
    // last the judgment of an answer that had no body.
    if (m_cancelled)
        result.failure = Failure::Cancelled;
    else if (exchange.failure != Failure::None)
        result.failure = exchange.failure;
    else if (code == CURLE_FILESIZE_EXCEEDED)
        result.failure = Failure::TooLarge;
    else if (code == CURLE_OPERATION_TIMEDOUT)
        result.failure = Failure::TimedOut;
    else if (code != CURLE_OK)
        result.failure = Failure::Network;
    else if (!exchange.checked && !exchange.check(false))
        result.failure = exchange.failure;
    else
        result.failure = Failure::None;

    switch (result.failure) {
    case Failure::None:
        break;
    case Failure::Cancelled:
        result.error = "cancelled";
        break;
    case Failure::Status:
        result.error = "HTTP " + std::to_string(result.status);
        break;
    case Failure::TooLarge:
        result.error = "more than " + std::to_string(request.maxBytes) + " bytes";
        break;
    case Failure::Sink:
        result.error = "the body could not be kept";
        break;
    case Failure::TimedOut:
    case Failure::Network:
        result.error = curl_easy_strerror(code);
        break;
    }
    // Stays -1 when the length was not announced or cannot be read.
    curl_off_t length = -1;
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK)
        result.contentLength = static_cast<std::int64_t>(length);
    const char* type = nullptr;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type);
    result.contentType = type ? type : "";
    const char* effective = nullptr;
    curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective);
    // The address after redirects, or the request's own URL if curl has none.
    result.url = effective ? effective : request.url;
    // The body is handed over only on success, so a failed exchange never returns a partial body.
    if (result.ok())
        result.body = std::move(exchange.body);
    return result;
}

} // namespace lanxing::net
