// SPDX-License-Identifier: MIT
#include "server/guarded_http.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <thread>

namespace lanxing::server {

namespace {

using Clock = std::chrono::steady_clock;

// Waits until `socket` is ready for `events` or `deadline` passes.
bool waitFor(int socket, short events, Clock::time_point deadline)
{
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd entry{socket, events, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(std::min<long long>(left, 1000 * 60)));
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

bool numericName(const sockaddr* address, socklen_t length, std::string& host, int& port)
{
    char hostText[NI_MAXHOST];
    char portText[NI_MAXSERV];
    if (::getnameinfo(address, length, hostText, sizeof hostText, portText, sizeof portText,
                      NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return false;
    host = hostText;
    port = std::atoi(portText);
    return true;
}

void sendAndForget(int socket, const std::string& text)
{
    ::send(socket, text.data(), text.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
}

// One admitted connection as the HTTP library reads and writes it: the bytes
// already read (the head, and whatever followed it) first, then the socket,
// each read bounded by the current deadline.
class ConnectionStream final : public httplib::Stream {
public:
    ConnectionStream(int socket, std::string address, int port, std::chrono::milliseconds writeTimeout)
        : m_socket(socket), m_address(std::move(address)), m_port(port), m_writeTimeout(writeTimeout)
    {
    }

    enum class Head { Complete, TooLarge, Gone };

    // Reads until the buffer holds a whole request head; stops (TooLarge) as
    // soon as the head is longer or has more lines than allowed.
    Head readHead(Clock::time_point deadline, std::size_t maxBytes, std::size_t maxHeaders)
    {
        m_buffer.erase(0, m_offset);
        m_offset = 0;
        std::size_t scanned = 0;
        std::size_t lines = 0;
        char chunk[4096];
        for (;;) {
            // Lines end at LF; the head ends at the first empty line.
            for (; scanned < m_buffer.size(); ++scanned) {
                if (m_buffer[scanned] != '\n')
                    continue;
                ++lines;
                const bool emptyLine = (scanned >= 1 && m_buffer[scanned - 1] == '\n')
                    || (scanned >= 2 && m_buffer[scanned - 1] == '\r' && m_buffer[scanned - 2] == '\n');
                // The request line, the header lines and the empty line.
                if (lines > maxHeaders + 2 || scanned + 1 > maxBytes)
                    return Head::TooLarge;
                if (emptyLine && lines > 1)
                    return Head::Complete;
            }
            if (m_buffer.size() > maxBytes)
                return Head::TooLarge;
            if (!waitFor(m_socket, POLLIN, deadline))
                return Head::Gone;
            const ssize_t got = ::recv(m_socket, chunk, sizeof chunk, 0);
            if (got <= 0)
                return Head::Gone;
            m_buffer.append(chunk, static_cast<std::size_t>(got));
        }
    }

    void setReadDeadline(Clock::time_point deadline) { m_readDeadline = deadline; }

    bool is_readable() const override
    {
        return m_offset < m_buffer.size() || waitFor(m_socket, POLLIN, m_readDeadline);
    }

    bool is_writable() const override { return waitFor(m_socket, POLLOUT, Clock::now() + m_writeTimeout); }

    ssize_t read(char* ptr, size_t size) override
    {
        if (m_offset < m_buffer.size()) {
            const std::size_t n = std::min(size, m_buffer.size() - m_offset);
            std::memcpy(ptr, m_buffer.data() + m_offset, n);
            m_offset += n;
            return static_cast<ssize_t>(n);
        }
        if (!waitFor(m_socket, POLLIN, m_readDeadline))
            return -1;
        return ::recv(m_socket, ptr, size, 0);
    }

    using httplib::Stream::write;
    ssize_t write(const char* ptr, size_t size) override
    {
        if (!is_writable())
            return -1;
        return ::send(m_socket, ptr, size, MSG_NOSIGNAL);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override
    {
        ip = m_address;
        port = m_port;
    }

    void get_local_ip_and_port(std::string& ip, int& port) const override
    {
        sockaddr_storage local{};
        socklen_t length = sizeof local;
        if (::getsockname(m_socket, reinterpret_cast<sockaddr*>(&local), &length) == 0)
            numericName(reinterpret_cast<sockaddr*>(&local), length, ip, port);
    }

    socket_t socket() const override { return m_socket; }

private:
    int m_socket;
    std::string m_address;
    int m_port;
    std::chrono::milliseconds m_writeTimeout;
    Clock::time_point m_readDeadline = Clock::now();
    std::string m_buffer;
    std::size_t m_offset = 0;
};

const char kRefused[] = "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

std::string tooLargeReply()
{
    const std::string body = R"({"errcode":"1001","msg":"请求头过大","data":""})";
    return "HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Type: application/json; charset=utf-8\r\n"
           "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

} // namespace

GuardedHttpServer::GuardedHttpServer(Limits limits) : m_limits(limits)
{
    // What the library announces in its Keep-Alive header: no cap on the
    // requests of a connection, and the head time-out as its idle time-out.
    set_keep_alive_max_count(std::numeric_limits<int>::max());
    set_keep_alive_timeout(std::chrono::duration_cast<std::chrono::seconds>(limits.headTimeout).count());
}

GuardedHttpServer::~GuardedHttpServer()
{
    halt();
    if (m_listener >= 0)
        ::close(m_listener);
}

int GuardedHttpServer::bindAndListen(const std::string& host, int port)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (::getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &found) != 0)
        return -1;
    int bound = -1;
    for (addrinfo* at = found; at && bound < 0; at = at->ai_next) {
        const int listener = ::socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC, at->ai_protocol);
        if (listener < 0)
            continue;
        const int yes = 1;
        ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        // The kernel holds connects up to the cap while the accept loop
        // catches up; beyond the cap they are refused at accept anyway.
        if (::bind(listener, at->ai_addr, at->ai_addrlen) == 0
            && ::listen(listener, static_cast<int>(std::min<std::size_t>(m_limits.maxConnections, SOMAXCONN))) == 0) {
            sockaddr_storage local{};
            socklen_t length = sizeof local;
            std::string ignored;
            if (::getsockname(listener, reinterpret_cast<sockaddr*>(&local), &length) == 0
                && numericName(reinterpret_cast<sockaddr*>(&local), length, ignored, bound)) {
                m_listener = listener;
                // The library stops sending content once this is invalid.
                svr_sock_ = listener;
                break;
            }
            bound = -1;
        }
        ::close(listener);
    }
    ::freeaddrinfo(found);
    return bound;
}

void GuardedHttpServer::run()
{
    if (m_listener < 0)
        return;
    m_running = true;
    while (!m_halting.load()) {
        if (!waitFor(m_listener, POLLIN, Clock::now() + std::chrono::milliseconds(100)))
            continue;
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        const int socket = ::accept4(m_listener, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
        if (socket < 0)
            continue;
        std::string address;
        int port = 0;
        if (!numericName(reinterpret_cast<sockaddr*>(&peer), length, address, port)) {
            ::close(socket);
            continue;
        }
        admit(socket, address, port);
    }
    m_running = false;
}

void GuardedHttpServer::admit(int socket, const std::string& address, int port)
{
    {
        std::lock_guard lock(m_mutex);
        std::size_t& mine = m_perAddress[address];
        if (m_open >= m_limits.maxConnections || mine >= m_limits.maxPerAddress || m_halting.load()) {
            if (mine == 0)
                m_perAddress.erase(address);
            sendAndForget(socket, kRefused);
            ::close(socket);
            return;
        }
        ++mine;
        ++m_open;
        m_sockets.insert(socket);
    }
    const int yes = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    std::thread([this, socket, address, port] {
        serveConnection(socket, address, port);
        std::lock_guard lock(m_mutex);
        m_sockets.erase(socket);
        ::close(socket);
        if (--m_perAddress[address] == 0)
            m_perAddress.erase(address);
        if (--m_open == 0)
            m_drained.notify_all();
    }).detach();
}

void GuardedHttpServer::serveConnection(int socket, const std::string& address, int port)
{
    ConnectionStream stream(socket, address, port, m_limits.writeTimeout);
    while (!m_halting.load()) {
        const auto head = stream.readHead(Clock::now() + m_limits.headTimeout, m_limits.maxHeadBytes,
                                          m_limits.maxHeaderCount);
        if (head == ConnectionStream::Head::TooLarge) {
            const std::string reply = tooLargeReply();
            stream.write(reply.data(), reply.size());
            break;
        }
        if (head != ConnectionStream::Head::Complete)
            break;
        stream.setReadDeadline(Clock::now() + m_limits.bodyTimeout);
        bool closed = false;
        if (!process_request(stream, m_halting.load(), closed, nullptr) || closed)
            break;
    }
    ::shutdown(socket, SHUT_RDWR);
}

void GuardedHttpServer::halt()
{
    m_halting = true;
    svr_sock_ = INVALID_SOCKET;
    std::unique_lock lock(m_mutex);
    // Wakes every connection waiting on its client.
    for (const int socket : m_sockets)
        ::shutdown(socket, SHUT_RDWR);
    m_drained.wait(lock, [this] { return m_open == 0; });
}

std::size_t GuardedHttpServer::openConnections() const
{
    std::lock_guard lock(m_mutex);
    return m_open;
}

} // namespace lanxing::server
