// SPDX-License-Identifier: MIT
#include "server/guarded_http.h"

#include "server/socket_ops.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>

namespace lanxing::server {

namespace {

using sockets::Clock;
using sockets::kNoSocket;
using sockets::Ready;
using sockets::Socket;

// While a client takes an answer slowly, sending is tried again this often
// even without the socket reporting room: room opens in small steps that
// the readiness signal only reports in large ones.
constexpr std::chrono::milliseconds kSendRetry{100};

void sendAndForget(Socket socket, const std::string& text)
{
    sockets::sendNow(socket, text.data(), text.size());
}

// One admitted connection as the HTTP library reads and writes it: the bytes
// already read (the head, and whatever followed it) first, then the socket,
// each read bounded by the current deadline.
class ConnectionStream final : public httplib::Stream {
public:
    ConnectionStream(Socket socket, std::string address, int port, std::chrono::milliseconds writeTimeout,
                     std::size_t minSendRate)
        : m_socket(socket), m_address(std::move(address)), m_port(port), m_writeTimeout(writeTimeout),
          m_sendQuota(std::max<std::size_t>(
              static_cast<std::size_t>(static_cast<double>(minSendRate) * std::chrono::duration<double>(writeTimeout).count()),
              1))
    {
    }

    // Waits until a request's first bytes are at hand (already read, or
    // arriving) or `deadline` passes.
    bool waitForRequest(Clock::time_point deadline) const
    {
        return m_offset < m_buffer.size() || sockets::waitFor(m_socket, Ready::Read, deadline);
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
            if (!sockets::waitFor(m_socket, Ready::Read, deadline))
                return Head::Gone;
            const long long got = sockets::receive(m_socket, chunk, sizeof chunk);
            if (got <= 0)
                return Head::Gone;
            m_buffer.append(chunk, static_cast<std::size_t>(got));
        }
    }

    void setReadDeadline(Clock::time_point deadline) { m_readDeadline = deadline; }

    // A client that did not take an answer in time.
    bool writeTimedOut() const { return m_writeTimedOut; }

    // The next write starts an answer: its write time-out runs from then.
    void beginAnswer() { m_answerStarted = false; }

    bool is_readable() const override
    {
        return m_offset < m_buffer.size() || sockets::waitFor(m_socket, Ready::Read, m_readDeadline);
    }

    // Whether the answer may go on; write() waits for the client's room.
    bool is_writable() const override { return !m_answerStarted || Clock::now() < m_writeDeadline; }

    ssize_t read(char* ptr, size_t size) override
    {
        if (m_offset < m_buffer.size()) {
            const std::size_t n = std::min(size, m_buffer.size() - m_offset);
            std::memcpy(ptr, m_buffer.data() + m_offset, n);
            m_offset += n;
            return static_cast<ssize_t>(n);
        }
        if (!sockets::waitFor(m_socket, Ready::Read, m_readDeadline))
            return -1;
        return static_cast<ssize_t>(sockets::receive(m_socket, ptr, size));
    }

    using httplib::Stream::write;
    // Sends what the socket takes now, waiting for room until the write
    // deadline: the write time-out, moved on whenever the client has taken
    // the minimum rate's worth of a whole time-out since it last moved.
    ssize_t write(const char* ptr, size_t size) override
    {
        if (size == 0)
            return 0;
        if (!m_answerStarted) {
            m_answerStarted = true;
            m_writeDeadline = Clock::now() + m_writeTimeout;
            m_sinceDeadlineMoved = 0;
        }
        for (;;) {
            const long long sent = sockets::sendNow(m_socket, ptr, size);
            if (sent > 0) {
                m_sinceDeadlineMoved += static_cast<std::size_t>(sent);
                if (m_sinceDeadlineMoved >= m_sendQuota) {
                    m_writeDeadline = Clock::now() + m_writeTimeout;
                    m_sinceDeadlineMoved = 0;
                }
                return static_cast<ssize_t>(sent);
            }
            if (sent < 0)
                return -1;
            const auto now = Clock::now();
            if (now >= m_writeDeadline) {
                m_writeTimedOut = true;
                return -1;
            }
            sockets::waitFor(m_socket, Ready::Write, std::min(m_writeDeadline, now + kSendRetry));
        }
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override
    {
        ip = m_address;
        port = m_port;
    }

    void get_local_ip_and_port(std::string& ip, int& port) const override
    {
        sockets::localName(m_socket, ip, port);
    }

    socket_t socket() const override { return m_socket; }

private:
    Socket m_socket;
    std::string m_address;
    int m_port;
    std::chrono::milliseconds m_writeTimeout;
    std::size_t m_sendQuota; // bytes a write time-out must see taken
    bool m_answerStarted = false;
    bool m_writeTimedOut = false;
    Clock::time_point m_writeDeadline;
    std::size_t m_sinceDeadlineMoved = 0;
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
    if (m_listener != kNoSocket)
        sockets::closeSocket(m_listener);
}

int GuardedHttpServer::bindAndListen(const std::string& host, int port)
{
    // The kernel holds connects up to the cap while the accept loop catches
    // up; beyond the cap they are refused at accept anyway.
    const int backlog = static_cast<int>(std::min<std::size_t>(m_limits.maxConnections, 1 << 30));
    int bound = -1;
    const Socket listener = sockets::openListener(host, port, backlog, bound);
    if (listener == kNoSocket)
        return -1;
    m_listener = listener;
    // The library stops sending content once this is invalid.
    svr_sock_ = listener;
    return bound;
}

void GuardedHttpServer::run()
{
    if (m_listener == kNoSocket)
        return;
    m_running = true;
    while (!m_halting.load()) {
        if (!sockets::waitFor(m_listener, Ready::Read, Clock::now() + std::chrono::milliseconds(100)))
            continue;
        std::string address;
        int port = 0;
        const Socket socket = sockets::acceptConnection(m_listener, address, port);
        if (socket == kNoSocket)
            continue;
        admit(socket, address, port);
    }
    m_running = false;
}

void GuardedHttpServer::admit(Socket socket, const std::string& address, int port)
{
    auto connection = std::make_unique<Connection>();
    connection->socket = socket;
    connection->address = address;
    {
        std::lock_guard lock(m_mutex);
        const auto mine = m_perAddress.find(address);
        const bool roomForAddress = mine == m_perAddress.end() || mine->second < m_limits.maxPerAddress;
        // The connection ended to make room may be of the same address.
        const bool admitted = !m_halting.load() && roomForAddress
            && (m_open < m_limits.maxConnections || evictIdlestLocked());
        if (!admitted) {
            sendAndForget(socket, kRefused);
            sockets::closeSocket(socket);
            return;
        }
        ++m_perAddress[address];
        ++m_open;
        m_connections.insert(connection.get());
    }
    sockets::prepareConnection(socket, limits::kSendBufferBytes);
    std::thread([this, port, connection = std::move(connection)] {
        serveConnection(*connection, port);
        release(*connection);
    }).detach();
}

bool GuardedHttpServer::evictIdlestLocked()
{
    if (m_idle.empty())
        return false;
    Connection& idlest = *m_idle.front();
    m_idle.pop_front();
    idlest.idle = false;
    idlest.evicted = true;
    // Its thread wakes, finds it ended and closes the socket.
    sockets::shutDown(idlest.socket);
    if (--m_perAddress[idlest.address] == 0)
        m_perAddress.erase(idlest.address);
    --m_open;
    return true;
}

bool GuardedHttpServer::setIdle(Connection& connection, bool idle)
{
    std::lock_guard lock(m_mutex);
    if (connection.evicted || m_halting.load())
        return false;
    if (idle && !connection.idle)
        connection.idleAt = m_idle.insert(m_idle.end(), &connection);
    else if (!idle && connection.idle)
        m_idle.erase(connection.idleAt);
    connection.idle = idle;
    return true;
}

void GuardedHttpServer::release(Connection& connection)
{
    std::lock_guard lock(m_mutex);
    if (connection.idle)
        m_idle.erase(connection.idleAt);
    if (!connection.evicted) {
        if (--m_perAddress[connection.address] == 0)
            m_perAddress.erase(connection.address);
        --m_open;
    }
    m_connections.erase(&connection);
    sockets::closeSocket(connection.socket);
    if (m_connections.empty())
        m_drained.notify_all();
}

void GuardedHttpServer::serveConnection(Connection& connection, int port)
{
    ConnectionStream stream(connection.socket, connection.address, port, m_limits.writeTimeout,
                            m_limits.minSendRate);
    while (!m_halting.load()) {
        const auto deadline = Clock::now() + m_limits.headTimeout;
        // Idle until a request's first bytes arrive: the connection a new
        // client may take the place of when all are taken.
        if (!setIdle(connection, true))
            break;
        const bool arrived = stream.waitForRequest(deadline);
        if (!setIdle(connection, false) || !arrived)
            break;
        const auto head = stream.readHead(deadline, m_limits.maxHeadBytes, m_limits.maxHeaderCount);
        if (head == ConnectionStream::Head::TooLarge) {
            const std::string reply = tooLargeReply();
            stream.beginAnswer();
            stream.write(reply.data(), reply.size());
            break;
        }
        if (head != ConnectionStream::Head::Complete)
            break;
        stream.setReadDeadline(Clock::now() + m_limits.bodyTimeout);
        stream.beginAnswer();
        bool closed = false;
        if (!process_request(stream, m_halting.load(), closed, nullptr) || closed)
            break;
    }
    if (stream.writeTimedOut()) {
        // Reset rather than close: what the client did not take is dropped
        // at once instead of being offered to it for minutes.
        sockets::resetOnClose(connection.socket);
        return;
    }
    sockets::shutDown(connection.socket);
}

void GuardedHttpServer::halt()
{
    m_halting = true;
    svr_sock_ = INVALID_SOCKET;
    std::unique_lock lock(m_mutex);
    // Wakes every connection waiting on its client.
    for (const Connection* connection : m_connections)
        sockets::shutDown(connection->socket);
    m_drained.wait(lock, [this] { return m_connections.empty(); });
}

std::size_t GuardedHttpServer::openConnections() const
{
    std::lock_guard lock(m_mutex);
    return m_open;
}

std::size_t GuardedHttpServer::idleConnections() const
{
    std::lock_guard lock(m_mutex);
    return m_idle.size();
}

} // namespace lanxing::server
