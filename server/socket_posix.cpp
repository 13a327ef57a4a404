// SPDX-License-Identifier: MIT
// The service's socket calls on POSIX systems (socket_ops.h).
#include "server/socket_ops.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace lanxing::server::sockets {

namespace {

// Both the host and the port come back as numeric text, with no name lookup, and the port text is
// read back as an int; acceptConnection() and localName() share this.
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

} // namespace

// shutdown() in another thread wakes a poll() on the socket.
bool waitFor(Socket socket, Ready what, Clock::time_point deadline)
{
    for (;;) {
        // This is recomputed on every pass, so a poll cut short by a signal still ends at the same
        // deadline. Truncation to milliseconds means a deadline under 1 ms away counts as passed.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd entry{socket, static_cast<short>(what == Ready::Read ? POLLIN : POLLOUT), 0};
        // Each poll lasts at most 60 s, and the loop rechecks the deadline after each one. For
        // example, a deadline 150 s away gives polls of 60, 60 and 30 s.
        const int ready = ::poll(&entry, 1, static_cast<int>(std::min<long long>(left, 1000 * 60)));
        // poll() reports a hang-up or an error even though neither was asked for, so a socket
        // ended by shutDown() returns true here.
        if (ready > 0)
            return true;
        // An interrupted poll, or one that timed out, loops back and rechecks the deadline.
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

Socket openListener(const std::string& host, int port, int backlog, int& boundPort)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // With a null host, AI_PASSIVE yields the wildcard addresses. AI_NUMERICSERV applies because
    // the service is the port in decimal.
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (::getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &found) != 0)
        return kNoSocket;
    Socket bound = kNoSocket;
    // The addresses are tried in the order getaddrinfo() gives them, and the first that binds,
    // listens and reports its name is kept.
    for (addrinfo* at = found; at && bound == kNoSocket; at = at->ai_next) {
        const int listener = ::socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC, at->ai_protocol);
        if (listener < 0)
            continue;
        // Here SO_REUSEADDR only lets a restarted service bind while old
        // connections linger; a second listener on the port is still refused.
        const int yes = 1;
        ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (::bind(listener, at->ai_addr, at->ai_addrlen) == 0
            && ::listen(listener, std::min(backlog, SOMAXCONN)) == 0) {
            std::string ignored;
            // This reads the port actually bound, which is the one the system chose when `port`
            // was 0. A listener whose name cannot be read is closed, and the next address is
            // tried.
            if (localName(listener, ignored, boundPort)) {
                bound = listener;
                break;
            }
        }
        ::close(listener);
    }
    ::freeaddrinfo(found);
    return bound;
}

Socket acceptConnection(Socket listener, std::string& address, int& port)
{
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    // accept4() sets close-on-exec as part of the accept itself.
    const int socket = ::accept4(listener, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
    if (socket < 0)
        return kNoSocket;
    // The caller cannot tell a connection dropped here from no connection at all.
    if (!numericName(reinterpret_cast<sockaddr*>(&peer), length, address, port)) {
        ::close(socket);
        return kNoSocket;
    }
    return socket;
}

void prepareConnection(Socket socket, int sendBuffer)
{
    // The socket stays blocking: sendNow() asks for no wait on each send.
    const int yes = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    ::setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
}

bool localName(Socket socket, std::string& address, int& port)
{
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    return ::getsockname(socket, reinterpret_cast<sockaddr*>(&local), &length) == 0
        && numericName(reinterpret_cast<sockaddr*>(&local), length, address, port);
}

long long receive(Socket socket, char* data, std::size_t size)
{
    // This passes recv()'s result through: the count, 0 at the end of the stream, -1 on an error.
    return ::recv(socket, data, size, 0);
}

long long sendNow(Socket socket, const char* data, std::size_t size)
{
    // MSG_DONTWAIT makes only this call non-blocking, and MSG_NOSIGNAL turns a closed peer into
    // EPIPE instead of SIGPIPE.
    const ssize_t sent = ::send(socket, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent >= 0)
        return sent;
    // A full buffer or an interrupted send counts as 0 taken, so the caller waits and tries again.
    // Any other error means the connection is gone.
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0 : -1;
}

void shutDown(Socket socket)
{
    ::shutdown(socket, SHUT_RDWR);
}

void resetOnClose(Socket socket)
{
    // Linger is on with a zero time-out, so close() sends a reset and drops unsent data.
    const linger reset{1, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
}

void closeSocket(Socket socket)
{
    ::close(socket);
}

} // namespace lanxing::server::sockets
