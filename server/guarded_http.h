// SPDX-License-Identifier: MIT
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <set>
#include <string>

namespace lanxing::server {

// An HTTP server that keeps slow, idle and greedy clients from taking it
// over. It accepts connections itself and hands each request to the HTTP
// library's request handling (routes, handlers, responses) only once the
// request's head has arrived within its limits:
//   - a connection beyond the cap for its client address, or beyond the cap
//     in all, is answered 503 and closed at once; the listen backlog is the
//     total cap, so a burst of connects waits in the kernel, not in a queue;
//   - a request's head must arrive whole within the head time-out (counted
//     from the connection or from the previous answer, so it is also the
//     keep-alive time-out) and its body within the body time-out;
//   - a head with more header lines or more bytes than allowed is answered
//     431 and the connection closed; no more of it is read.
// One thread serves each admitted connection, so the caps bound the threads.
class GuardedHttpServer : public httplib::Server {
public:
    struct Limits {
        std::chrono::milliseconds headTimeout{5000};
        std::chrono::milliseconds bodyTimeout{10000};
        std::chrono::milliseconds writeTimeout{10000};
        std::size_t maxConnections = 512;
        std::size_t maxPerAddress = 64;
        std::size_t maxHeaderCount = 100;
        std::size_t maxHeadBytes = 16 * 1024;
    };

    explicit GuardedHttpServer(Limits limits);
    ~GuardedHttpServer() override;
    GuardedHttpServer(const GuardedHttpServer&) = delete;
    GuardedHttpServer& operator=(const GuardedHttpServer&) = delete;

    // Binds and listens; the port bound (the given one, or a free one for
    // 0), or -1.
    int bindAndListen(const std::string& host, int port);
    // Accepts and serves until halt(); returns at once when not bound.
    void run();
    // Stops accepting, ends every open connection and waits for them.
    void halt();
    bool running() const { return m_running.load(); }

    const Limits& limits() const { return m_limits; }
    // Connections being served now (tests and the load benchmark).
    std::size_t openConnections() const;

private:
    void admit(int socket, const std::string& address, int port);
    void serveConnection(int socket, const std::string& address, int port);

    const Limits m_limits;
    int m_listener = -1;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_halting{false};
    mutable std::mutex m_mutex;
    std::condition_variable m_drained;
    std::map<std::string, std::size_t> m_perAddress;
    std::set<int> m_sockets;
    std::size_t m_open = 0;
};

} // namespace lanxing::server
