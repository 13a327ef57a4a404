// SPDX-License-Identifier: MIT
#include "updater/release_transfer.h"

#include <curl/curl.h>

#include <string_view>

namespace lanxing::updater {

namespace {

// Resolving plus connecting, as two 5 s steps.
constexpr long kConnectTimeoutMs = 10000;
// The size query gives up when nothing arrives for this long.
constexpr long kSizeQueryStallSeconds = 5;
// A download is dropped (and retried by the caller) when nothing arrives for
// this long.
constexpr long kDownloadStallSeconds = 10;
// Large receive pieces: fewer callbacks and writes on a fast link.
constexpr long kReceiveBufferBytes = 1024 * 1024;

// m_curl is kept as a void pointer, and the header does not include curl.h, so every use of the
// handle goes through this cast.
CURL* handle(void* curl)
{
    return static_cast<CURL*>(curl);
}

// Reads the status of the last answer. It stays 0 when curl_easy_getinfo fails or when no answer
// arrived, and fetch() relies on that 0.
long statusOf(CURL* curl)
{
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

// libcurl's progress callback. A nonzero return aborts the transfer, so stop() from any thread
// takes effect at the next progress call. This needs CURLOPT_NOPROGRESS at 0, which prepare()
// sets; the four byte counts are ignored.
int stopRequested(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<const std::atomic<bool>*>(user)->load() ? 1 : 0;
}

// Owns the fixed header list. Copying is deleted because two copies would both free the same list.
struct HeaderList {
    curl_slist* list = nullptr;
    HeaderList()
    {
        for (const char* header : {"User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1)",
                                   "Accept-Language: zh-cn", "Connection: Keep-Alive"})
            list = curl_slist_append(list, header);
    }
    ~HeaderList() { curl_slist_free_all(list); }
    HeaderList(const HeaderList&) = delete;
    HeaderList& operator=(const HeaderList&) = delete;
};

// Built once, on first use, and shared by every call for the rest of the program. libcurl keeps
// only the pointer given to CURLOPT_HTTPHEADER, so the list must outlive each perform.
const HeaderList& fixedHeaders()
{
    static const HeaderList headers;
    return headers;
}

// The write callback's view of one download(). `checked` makes the status checks run once, at the
// first body piece; `accepted` tells download() that the answer passed them.
struct DownloadState {
    CURL* curl;
    const ReleaseTransfer::Sink* sink;
    const std::atomic<bool>* stop;
    std::int64_t offset; // the first byte asked for
    bool checked = false;
    bool accepted = false;
};

// True when a 206 answer's Content-Range ("bytes FIRST-LAST/TOTAL") starts at
// `offset`: the only part that can follow the bytes already kept.
bool partStartsAt(CURL* curl, std::int64_t offset)
{
    curl_header* header = nullptr;
    if (curl_easy_header(curl, "Content-Range", 0, CURLH_HEADER, -1, &header) != CURLHE_OK || !header->value)
        return false;
    const std::string_view value = header->value;
    constexpr std::string_view unit = "bytes ";
    if (value.substr(0, unit.size()) != unit)
        return false;
    const std::size_t dash = value.find('-', unit.size());
    // With no dash, `first` is empty and is rejected below.
    const std::string_view first = value.substr(unit.size(), dash == std::string_view::npos ? 0 : dash - unit.size());
    // At most 18 digits keeps start * 10 + digit inside int64_t. Example: "bytes 1000-4999/5000"
    // with offset 1000 gives start 1000, so it is true.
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

// Returning anything other than `bytes` makes libcurl end the transfer with a write error, so each
// `return 0` refuses the answer.
size_t receiveDownload(char* data, size_t size, size_t count, void* user)
{
    auto* state = static_cast<DownloadState*>(user);
    if (state->stop->load())
        return 0;
    // The status is read at the first body piece, when the headers are complete. If no body piece
    // arrives, `accepted` stays false and download() reports Failed.
    if (!state->checked) {
        state->checked = true;
        const long status = statusOf(state->curl);
        if (status != 200 && status != 206)
            return 0;
        // Another part than the one asked for would be put in the wrong place.
        if (status == 206 && !partStartsAt(state->curl, state->offset))
            return 0;
        // A whole file instead of the asked-for rest.
        if (status == 200 && state->offset > 0 && !state->sink->restart())
            return 0;
        state->accepted = true;
    }
    const size_t bytes = size * count;
    return state->sink->append(std::string_view(data, bytes)) ? bytes : 0;
}

struct SmallBody {
    std::string data;
    std::size_t limit;
};

// Stops the transfer as soon as the body would pass `limit`. With limit 4096 and 4000 bytes held,
// a 200-byte piece makes 4200 and ends it; a body of exactly 4096 bytes is kept.
size_t receiveSmall(char* data, size_t size, size_t count, void* user)
{
    auto* body = static_cast<SmallBody*>(user);
    const size_t bytes = size * count;
    if (body->data.size() + bytes > body->limit)
        return 0;
    body->data.append(data, bytes);
    return bytes;
}

} // namespace

ReleaseTransfer::ReleaseTransfer()
{
    // A function-local static, so curl_global_init runs once for all instances, even across
    // threads. If it fails, m_curl stays null and every call returns at its first check.
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (initialised)
        m_curl = curl_easy_init();
}

ReleaseTransfer::~ReleaseTransfer()
{
    if (m_curl)
        curl_easy_cleanup(handle(m_curl));
}

void ReleaseTransfer::prepare(const std::string& url)
{
    CURL* curl = handle(m_curl);
    // The reset also clears what the previous call set (NOBODY, RANGE, the write callback and its
    // data), so each call starts from only the options below.
    curl_easy_reset(curl); // keeps the open connection for the next call
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, fixedHeaders().list);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
    // Together with the LOW_SPEED_TIME each caller sets, this makes a stall timeout: under 1
    // byte/s for that many seconds ends the transfer.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, stopRequested);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &m_stop);
}

std::optional<std::int64_t> ReleaseTransfer::contentLength(const std::string& url)
{
    // Checking m_stop first is what makes stop() refuse new transfers until resume().
    if (!m_curl || m_stop)
        return std::nullopt;
    CURL* curl = handle(m_curl);
    prepare(url);
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kSizeQueryStallSeconds);
    if (curl_easy_perform(curl) != CURLE_OK || statusOf(curl) != 200)
        return std::nullopt;
    curl_off_t length = -1;
    // Unknown lengths come back as -1, and a length of 0 is refused as well.
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK || length <= 0)
        return std::nullopt;
    return static_cast<std::int64_t>(length);
}

ReleaseTransfer::Outcome ReleaseTransfer::download(const std::string& url, std::int64_t offset, const Sink& sink)
{
    if (!m_curl)
        return Outcome::Failed;
    if (m_stop)
        return Outcome::Stopped;
    CURL* curl = handle(m_curl);
    prepare(url);
    // Byte ranges must count the file's own bytes, not a compressed form.
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, nullptr);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kDownloadStallSeconds);
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
    const std::string range = std::to_string(offset) + "-";
    // With offset 0 no Range header is sent, so a 200 answer is expected and receiveDownload does
    // not call restart.
    if (offset > 0)
        curl_easy_setopt(curl, CURLOPT_RANGE, range.c_str());
    // `state` lives only for this call; prepare()'s reset on the next call drops the pointer that
    // WRITEDATA holds.
    DownloadState state{curl, &sink, &m_stop, offset};
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, receiveDownload);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &state);
    const CURLcode result = curl_easy_perform(curl);
    // A stop shows up as a callback abort or a refused write. m_stop decides that it is reported
    // as Stopped rather than Failed.
    if (m_stop)
        return Outcome::Stopped;
    // CURLE_OK alone is not enough: an answer refused at its first piece, or one with no body,
    // leaves `accepted` false.
    return result == CURLE_OK && state.accepted ? Outcome::Complete : Outcome::Failed;
}

std::optional<std::string> ReleaseTransfer::fetch(const std::string& url, std::size_t limit, std::string& error)
{
    if (!m_curl) {
        error = "libcurl unavailable";
        return std::nullopt;
    }
    CURL* curl = handle(m_curl);
    prepare(url);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kDownloadStallSeconds);
    SmallBody body{{}, limit};
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, receiveSmall);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    const CURLcode result = curl_easy_perform(curl);
    const long status = statusOf(curl);
    if (result == CURLE_OK && status == 200)
        return std::move(body.data);
    // The status wins whenever an answer arrived, such as "HTTP 404"; with no answer, the error is
    // libcurl's text for the result.
    error = status > 0 ? "HTTP " + std::to_string(status) : std::string(curl_easy_strerror(result));
    return std::nullopt;
}

} // namespace lanxing::updater
