// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lanxing::net {

// Takes a body piece by piece instead of memory (a file that is hashed as it
// is written, for a download).
class BodySink {
public:
    virtual ~BodySink() = default;
    // The next piece; false ends the transfer.
    virtual bool append(std::string_view piece) = 0;
    // Drops what was taken: the server ignored the range and sends the whole
    // resource from its first byte.
    virtual bool restart() = 0;
};

enum class Method { Get, Head, Post };

// Which answers count. The body of any other reaches neither memory nor a
// sink, and the result is a failure.
enum class Accept {
    AnyStatus, // whatever the status, its body (a service that answers errors with a page)
    Below400,  // statuses below 400
    Only200,   // 200, or 206 whose Content-Range starts at the byte asked for
};

struct Timeouts {
    std::chrono::milliseconds connect{5000}; // resolving plus connecting
    std::optional<std::chrono::milliseconds> total; // the whole exchange
    std::optional<std::chrono::seconds> stall;      // nothing arriving for this long
};

// Largest body held in memory when the request names no other limit.
constexpr std::int64_t kMaxBody = 16 * 1024 * 1024;

struct Request {
    Method method = Method::Get;
    std::string url; // http and https only, redirects included
    std::string body; // with Post, sent unchanged
    // "Name: value", sent in this order; each replaces curl's own header of
    // that name.
    std::vector<std::string> headers;
    Accept accept = Accept::Below400;
    long maxRedirects = 0; // redirects followed (within http and https); 0: none
    // True: any content encoding curl knows is decoded. False: the bytes as
    // sent, which byte ranges and lengths count.
    bool decodeContent = true;
    Timeouts timeouts;
    // Most bytes of the resource the answer may reach, counted from the
    // resource's first byte (a part from `offset` counts from there).
    std::int64_t maxBytes = kMaxBody;
    std::int64_t offset = 0; // above 0: a Range request for the rest from here
    BodySink* sink = nullptr; // nothing: the body is kept in Result::body
    long receiveBuffer = 0;   // bytes per piece received; 0: curl's default
};

enum class Failure {
    None,
    Cancelled, // Session::cancel()
    TimedOut,  // a time-out or the session's deadline
    Network,   // no connection, refused, dropped, a protocol that is not allowed
    Status,    // an answer the request does not accept
    TooLarge,  // more than maxBytes
    Sink,      // the sink refused a piece
};

// One exchange's outcome.
struct Result {
    Failure failure = Failure::Network;
    long status = 0;            // the HTTP status; 0 when none arrived
    std::string error;          // why it failed; empty on success
    std::string body;           // the body, unless a sink took it
    std::int64_t bytes = 0;     // body bytes taken, in memory or by the sink
    std::int64_t contentLength = -1; // as announced; -1 when not
    std::string contentType;    // the Content-Type header, empty when none
    std::string url;            // the address the answer came from, after redirects

    bool ok() const { return failure == Failure::None; }

    // For stand-ins of a server: an answer with this body.
    static Result received(std::string body, long status = 200);
    static Result failed(Failure failure, std::string error);
};

// Blocking HTTP exchanges with libcurl, one at a time, on the thread that
// calls perform(); the connection is kept for the next exchange.
// cancel() may be called from any thread.
class Session final {
public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    Result perform(const Request& request);

    // Exchanges started from now on end within `fromNow` of this call (a
    // budget they share); no value lifts the limit.
    void setDeadline(std::optional<std::chrono::milliseconds> fromNow);

    // Ends the exchange in flight at once and fails every later one until
    // resume().
    void cancel();
    void resume() { m_cancelled = false; }
    bool cancelled() const { return m_cancelled; }

private:
    void* m_curl = nullptr;
    void* m_multi = nullptr;
    std::atomic<bool> m_cancelled{false};
    std::optional<std::chrono::steady_clock::time_point> m_deadline;
};

} // namespace lanxing::net
