// SPDX-License-Identifier: MIT
#pragma once
// Raw TCP on loopback for the tests and benchmarks that work below HTTP:
// a bare connection to the service from a chosen loopback source address
// (all of 127.0.0.0/8 is loopback on Linux), so that they can play several
// clients, and misbehaving ones: idle, dripping a byte at a time, or sending
// endless headers; and a one-shot peer that keeps the raw request the HTTP
// client sends. POSIX sockets, on purpose: the service these drive runs on
// POSIX systems only, so the programs that include this are built only there
// (tests/ and bench/CMakeLists.txt), and they stay free of Qt.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <thread>

namespace lanxing::testing {

class RawConnection {
public:
    // Connects from `source` (e.g. "127.0.0.2") to 127.0.0.1:`port`.
    RawConnection(const std::string& source, int port)
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_socket < 0)
            return;
#ifdef IP_BIND_ADDRESS_NO_PORT
        // The port is chosen at connect, per destination, so that many
        // source addresses do not share the one range of ephemeral ports.
        const int yes = 1;
        ::setsockopt(m_socket, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &yes, sizeof yes);
#endif
        sockaddr_in from{};
        from.sin_family = AF_INET;
        ::inet_pton(AF_INET, source.c_str(), &from.sin_addr);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<std::uint16_t>(port));
        ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        if (::bind(m_socket, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0
            || ::connect(m_socket, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
            ::close(m_socket);
            m_socket = -1;
        }
    }
    ~RawConnection()
    {
        if (m_socket >= 0)
            ::close(m_socket);
    }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;
    RawConnection(RawConnection&& other) noexcept : m_socket(other.m_socket) { other.m_socket = -1; }

    bool connected() const { return m_socket >= 0; }

    // Sends all of `data`; false once the peer has closed or reset.
    bool send(std::string_view data)
    {
        while (!data.empty()) {
            const ssize_t sent = ::send(m_socket, data.data(), data.size(), MSG_NOSIGNAL);
            if (sent <= 0)
                return false;
            data.remove_prefix(static_cast<std::size_t>(sent));
        }
        return true;
    }

    // Whatever arrives until the peer closes or `bound` passes with nothing
    // more; stops early once `enough` bytes are in.
    std::string receive(std::chrono::milliseconds bound, std::size_t enough = std::string::npos)
    {
        std::string text;
        char chunk[4096];
        while (text.size() < enough) {
            pollfd entry{m_socket, POLLIN, 0};
            if (::poll(&entry, 1, static_cast<int>(bound.count())) <= 0)
                break;
            const ssize_t got = ::recv(m_socket, chunk, sizeof chunk, 0);
            if (got <= 0) {
                m_closedByPeer = true;
                break;
            }
            text.append(chunk, static_cast<std::size_t>(got));
        }
        return text;
    }

    // One HTTP response with a Content-Length body (bounded wait); what
    // arrived when the peer closes or the bound passes first.
    std::string receiveResponse(std::chrono::milliseconds bound)
    {
        const auto end = std::chrono::steady_clock::now() + bound;
        for (;;) {
            const std::size_t head = m_buffer.find("\r\n\r\n");
            if (head != std::string::npos) {
                const std::size_t at = m_buffer.find("Content-Length: ");
                const std::size_t length =
                    at == std::string::npos || at > head ? 0 : std::stoul(m_buffer.substr(at + 16));
                const std::size_t total = head + 4 + length;
                if (m_buffer.size() >= total) {
                    std::string response = m_buffer.substr(0, total);
                    m_buffer.erase(0, total);
                    return response;
                }
            }
            if (m_closedByPeer || std::chrono::steady_clock::now() >= end) {
                std::string rest;
                rest.swap(m_buffer);
                return rest;
            }
            m_buffer += receive(std::chrono::milliseconds(100), 1);
        }
    }

    // Reads at most `size` bytes of what has arrived, without waiting;
    // false once the peer has closed or reset the connection.
    bool take(std::size_t size)
    {
        char chunk[4096];
        const ssize_t got = ::recv(m_socket, chunk, std::min(size, sizeof chunk), MSG_DONTWAIT);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            m_closedByPeer = true;
        return !m_closedByPeer;
    }

    // True once the peer has reset the connection (or both sides have
    // closed it), even while what it sent before waits to be read.
    bool reset() const
    {
        pollfd entry{m_socket, 0, 0};
        return ::poll(&entry, 1, 0) > 0 && (entry.revents & (POLLERR | POLLHUP)) != 0;
    }

    // True when the peer closes (or resets) the connection within `bound`
    // (0: has it closed already); what it sent meanwhile is dropped.
    bool closedWithin(std::chrono::milliseconds bound)
    {
        const auto end = std::chrono::steady_clock::now() + bound;
        do
            receive(std::min(bound, std::chrono::milliseconds(100)));
        while (!m_closedByPeer && std::chrono::steady_clock::now() < end);
        return m_closedByPeer;
    }

private:
    int m_socket = -1;
    bool m_closedByPeer = false;
    std::string m_buffer; // received, not yet returned as a response
};

// Accepts one connection on a loopback port, keeps the raw request and
// answers with a fixed response.
class OneShotPeer {
public:
    explicit OneShotPeer(std::string response) : m_response(std::move(response))
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), length);
        ::listen(m_socket, 1);
        ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~OneShotPeer()
    {
        m_thread.join();
        ::close(m_socket);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/"; }
    const std::string& request() const { return m_request; }

private:
    void serve()
    {
        const int connection = ::accept(m_socket, nullptr, nullptr);
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            m_request.append(buffer, static_cast<std::size_t>(n));
            const std::size_t end = m_request.find("\r\n\r\n");
            if (end == std::string::npos)
                continue;
            const std::size_t lengthAt = m_request.find("Content-Length: ");
            const std::size_t length = lengthAt == std::string::npos ? 0 : std::stoul(m_request.substr(lengthAt + 16));
            if (m_request.size() >= end + 4 + length)
                break;
        }
        ::send(connection, m_response.data(), m_response.size(), 0);
        ::close(connection);
    }

    std::string m_response;
    int m_socket = -1;
    int m_port = 0;
    std::thread m_thread;
    std::string m_request;
};

// A form POST as the client sends it, kept alive.
inline std::string formPost(const std::string& path, const std::string& body)
{
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

} // namespace lanxing::testing
