// SPDX-License-Identifier: MIT
#pragma once

#include "server/service_limits.h"
#include "server/socket_ops.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <string>

namespace lanxing::server {

// An HTTP server that keeps slow, idle and greedy clients from taking it
// over. It accepts connections itself and hands each request to the HTTP
// library's request handling (routes, handlers, responses) only once the
// request's head has arrived within its limits:
//   - a connection beyond the cap for its client address is answered 503
//     and closed at once; so is one beyond the cap in all, unless a
//     connection is idle (waiting for a request): then the one idle longest
//     is ended to make room, so that idle connections cannot lock out a new
//     client. The listen backlog is the total cap, so a burst of connects
//     waits in the kernel, not in a queue;
//   - a request's head must arrive whole within the head time-out (counted
//     from the connection or from the previous answer, so it is also the
//     keep-alive time-out) and its body within the body time-out;
//   - an answer must be taken within the write time-out, a longer one at
//     the minimum send rate at least (service_limits.h);
//   - a head with more header lines or more bytes than allowed is answered
//     431 and the connection closed; no more of it is read.
// One thread serves each admitted connection, so the caps bound the threads.
class GuardedHttpServer : public httplib::Server {
public:
    struct Limits {
        std::chrono::milliseconds headTimeout = limits::kHeadTimeout;
        std::chrono::milliseconds bodyTimeout = limits::kBodyTimeout;
        std::chrono::milliseconds writeTimeout = limits::kWriteTimeout;
        std::size_t minSendRate = limits::kMinSendRate; // bytes a second
        std::size_t maxConnections = limits::kMaxConnections;
        std::size_t maxPerAddress = limits::kMaxConnectionsPerAddress;
        std::size_t maxHeaderCount = limits::kMaxHeaderCount;
        std::size_t maxHeadBytes = limits::kMaxHeadBytes;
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
    // Of those, the ones waiting for a request (tests).
    std::size_t idleConnections() const;

private:
    struct Connection {
        sockets::Socket socket = sockets::kNoSocket;
        std::string address;
        bool idle = false;
        bool evicted = false; // ended to make room; no longer counted
        std::list<Connection*>::iterator idleAt;
    };

    void admit(sockets::Socket socket, const std::string& address, int port);
    void serveConnection(Connection& connection, int port);
    // Marks the connection idle (waiting for a request) or busy; false when
    // it has been ended meanwhile (evicted or halting).
    bool setIdle(Connection& connection, bool idle);
    // Ends the connection idle longest; false when none is idle. Caller
    // holds m_mutex.
    bool evictIdlestLocked();
    void release(Connection& connection);

    const Limits m_limits;
    sockets::Socket m_listener = sockets::kNoSocket;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_halting{false};
    mutable std::mutex m_mutex;
    std::condition_variable m_drained;
    std::map<std::string, std::size_t> m_perAddress;
    std::set<Connection*> m_connections; // every connection with a thread serving it
    std::list<Connection*> m_idle;       // idle ones, idle longest first
    std::size_t m_open = 0;              // counted against the caps (not the evicted)
};

} // namespace lanxing::server
