// SPDX-License-Identifier: MIT
// The transfer layer against small servers on loopback: which answers it
// takes, its limits, and its cancel.
#include "net/transfer.h"

#include <gtest/gtest.h>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace lanxing::net {
namespace {

// Serves `handler` at /r on a loopback port of its own.
struct Server {
    httplib::Server server;
    std::thread thread;
    int port = 0;

    explicit Server(std::function<void(const httplib::Request&, httplib::Response&)> handler)
    {
        server.Get("/r", std::move(handler));
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
    }
    ~Server()
    {
        server.stop();
        thread.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port) + "/r"; }
};

// `text` in one chunk, without a Content-Length.
void sendChunked(httplib::Response& res, std::string text)
{
    res.set_chunked_content_provider("application/octet-stream", [text](std::size_t, httplib::DataSink& sink) {
        sink.write(text.data(), text.size());
        sink.done();
        return true;
    });
}

// A Range request for the rest from `offset`, only a 200 or the part asked for.
Result fetchFrom(const std::string& url, std::int64_t offset, std::int64_t limit, BodySink* sink)
{
    // Gone before the server stops, so no kept-alive connection waits.
    Session session;
    Request request;
    request.url = url;
    request.accept = Accept::Only200;
    request.offset = offset;
    request.maxBytes = limit;
    request.sink = sink;
    return session.perform(request);
}

struct RecordingSink final : BodySink {
    std::string received;
    int restarts = 0;
    bool append(std::string_view piece) override
    {
        received.append(piece);
        return true;
    }
    bool restart() override
    {
        ++restarts;
        received.clear();
        return true;
    }
};

TEST(Transfer, takesAPartialAnswerOnlyWhenItStartsAtTheByteAskedFor)
{
    const std::string body = "0123456789";
    struct Case {
        int status;
        const char* contentRange; // nullptr: none
        bool taken;
    } cases[] = {
        {206, "bytes 4-9/10", true},
        {206, "bytes 0-9/10", false},
        {206, "bytes 5-9/10", false},
        {206, "bytes */10", false},
        {206, "items 4-9/10", false},
        {206, nullptr, false},
        // The range ignored: the sink starts over with the whole file.
        {200, nullptr, true},
    };
    for (const Case& c : cases) {
        const char* name = c.contentRange ? c.contentRange : "no Content-Range";
        Server server([&](const httplib::Request&, httplib::Response& res) {
            res.status = c.status;
            if (c.contentRange)
                res.set_header("Content-Range", c.contentRange);
            sendChunked(res, c.status == 206 ? body.substr(4) : body);
        });
        RecordingSink sink;
        sink.received = "0123"; // what an earlier attempt kept
        const Result result = fetchFrom(server.url(), 4, kMaxBody, &sink);
        EXPECT_EQ(result.ok(), c.taken) << name;
        // The part follows what was kept; anything else leaves it alone.
        EXPECT_EQ(sink.received, c.taken ? body : "0123") << name;
        EXPECT_EQ(sink.restarts, c.status == 200 ? 1 : 0) << name;
        if (!c.taken) {
            EXPECT_EQ(result.failure, Failure::Status) << name;
            EXPECT_EQ(result.error, "HTTP 206") << name;
        }
    }
}

TEST(Transfer, aBodyLongerThanTheLimitIsRefused)
{
    const std::string body(1000, 'x');
    struct Case {
        const char* name;
        bool announced; // Content-Length sent, or chunked
        std::int64_t offset;
        std::int64_t limit;
        bool ok;
    } cases[] = {
        {"announced, at the limit", true, 0, 1000, true},
        {"announced, over it", true, 0, 999, false},
        {"chunked, at the limit", false, 0, 1000, true},
        {"chunked, over it", false, 0, 999, false},
        // A part counts from the byte it starts at.
        {"part to the limit", true, 400, 1000, true},
        {"part past it", true, 400, 999, false},
        {"chunked part past it", false, 400, 999, false},
    };
    for (const Case& c : cases) {
        Server server([&](const httplib::Request& req, httplib::Response& res) {
            if (c.announced) {
                res.set_content(body, "application/octet-stream"); // the server answers a Range itself
                return;
            }
            const std::size_t from = static_cast<std::size_t>(c.offset);
            if (req.has_header("Range")) {
                res.status = 206;
                res.set_header("Content-Range", "bytes " + std::to_string(from) + "-999/1000");
            }
            sendChunked(res, body.substr(from));
        });
        const Result result = fetchFrom(server.url(), c.offset, c.limit, nullptr);
        EXPECT_EQ(result.ok(), c.ok) << c.name;
        if (c.ok)
            EXPECT_EQ(result.body, body.substr(static_cast<std::size_t>(c.offset))) << c.name;
        else
            EXPECT_EQ(result.failure, Failure::TooLarge) << c.name << ": " << result.error;
    }
}

TEST(Transfer, cancelEndsTheExchangeInFlightAndEveryLaterOneUntilResumed)
{
    std::atomic<bool> stopping{false};
    std::atomic<bool> sending{false};
    Server server([&](const httplib::Request& req, httplib::Response& res) {
        if (req.has_param("quick")) {
            res.set_content("done", "text/plain");
            return;
        }
        // A few bytes, then nothing, with the connection held open.
        res.set_chunked_content_provider("text/plain", [&](std::size_t offset, httplib::DataSink& sink) {
            if (offset == 0) {
                sending = true;
                return sink.write("abc", 3);
            }
            while (!stopping)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return false;
        });
    });
    Session session;
    Request request;
    request.url = server.url();
    // Far beyond the test: only the cancel can end the exchange.
    request.timeouts.total = std::chrono::minutes(5);
    std::thread canceller([&] {
        while (!sending)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        session.cancel();
    });
    const Result cancelled = session.perform(request);
    canceller.join();
    EXPECT_EQ(cancelled.failure, Failure::Cancelled);

    request.url = server.url() + "?quick=1";
    EXPECT_EQ(session.perform(request).failure, Failure::Cancelled);
    session.resume();
    const Result again = session.perform(request);
    EXPECT_TRUE(again.ok()) << again.error;
    EXPECT_EQ(again.body, "done");
    stopping = true;
}

} // namespace
} // namespace lanxing::net
