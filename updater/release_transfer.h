// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace lanxing::updater {

// The updater's HTTP transfers with libcurl. Every call blocks the thread it
// runs on (the updater's worker), follows redirects only to http and https
// addresses and sends the updater's fixed request headers. A transfer in
// progress ends soon after stop() is called from any thread.
class ReleaseTransfer {
public:
    ReleaseTransfer();
    ~ReleaseTransfer();
    ReleaseTransfer(const ReleaseTransfer&) = delete;
    ReleaseTransfer& operator=(const ReleaseTransfer&) = delete;

    // HEAD: the Content-Length of a 200 answer that has one, else nothing.
    std::optional<std::int64_t> contentLength(const std::string& url);

    enum class Outcome {
        Complete, // the server sent the rest of the file
        Stopped,  // stop() was called; what arrived is in the file
        Failed,   // refused, dropped or stalled; what arrived is in the file
    };
    // Where a download's body goes: `append` takes each piece as it arrives
    // and `restart` empties the file when the server ignores the range and
    // sends the whole file again; either returning false ends the transfer.
    struct Sink {
        std::function<bool(std::string_view)> append;
        std::function<bool()> restart;
    };
    // GETs `url` from byte `offset` (a Range request when it is not 0) into
    // `sink`. Only a 200 answer's body, or a 206 answer's whose Content-Range
    // starts at `offset`, reaches the sink.
    Outcome download(const std::string& url, std::int64_t offset, const Sink& sink);

    // GETs a small file (at most `limit` bytes): its body for a 200 answer;
    // else nothing, with the status or the transfer error in `error`.
    std::optional<std::string> fetch(const std::string& url, std::size_t limit, std::string& error);

    // Ends the transfer in progress and refuses further ones until resume().
    void stop() { m_stop = true; }
    void resume() { m_stop = false; }

private:
    void prepare(const std::string& url);

    void* m_curl = nullptr;
    std::atomic<bool> m_stop{false};
};

} // namespace lanxing::updater
