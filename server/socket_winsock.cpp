// SPDX-License-Identifier: MIT
// The service's socket calls on Windows, with Winsock 2 (socket_ops.h).
#include "server/socket_ops.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <type_traits>
#include <unordered_set>

namespace lanxing::server::sockets {

static_assert(std::is_same_v<Socket, SOCKET>, "Socket is Winsock's SOCKET");

namespace {

// Winsock is started once, for as long as the program runs.
bool started()
{
    static const bool ok = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return ok;
}

// Whether a shutdown() in one thread wakes a WSAPoll() on the same socket
// in another is not documented, so waits are cut into slices of this, and
// between them a wait looks whether its socket was ended (shutDown()).
constexpr int kWaitSliceMs = 100;

std::mutex endedMutex;
std::unordered_set<Socket> ended; // shut down and not yet closed

bool isEnded(Socket socket)
{
    std::lock_guard lock(endedMutex);
    return ended.count(socket) != 0;
}

bool numericName(const sockaddr* address, int length, std::string& host, int& port)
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

void setNonBlocking(Socket socket)
{
    u_long yes = 1;
    ::ioctlsocket(socket, FIONBIO, &yes);
}

} // namespace

bool waitFor(Socket socket, Ready what, Clock::time_point deadline)
{
    for (;;) {
        if (isEnded(socket))
            return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        WSAPOLLFD entry{};
        entry.fd = socket;
        entry.events = what == Ready::Read ? POLLRDNORM : POLLWRNORM;
        const int ready = ::WSAPoll(&entry, 1, static_cast<int>(std::min<long long>(left, kWaitSliceMs)));
        if (ready > 0)
            return true;
        if (ready == SOCKET_ERROR && ::WSAGetLastError() != WSAEINTR)
            return false;
    }
}

Socket openListener(const std::string& host, int port, int backlog, int& boundPort)
{
    if (!started())
        return kNoSocket;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (::getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &found) != 0)
        return kNoSocket;
    Socket bound = kNoSocket;
    for (addrinfo* at = found; at && bound == kNoSocket; at = at->ai_next) {
        const Socket listener = ::WSASocketW(at->ai_family, at->ai_socktype, at->ai_protocol, nullptr, 0,
                                             WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
        if (listener == INVALID_SOCKET)
            continue;
        // Windows' SO_REUSEADDR would let a second program bind the port
        // beside this one; SO_EXCLUSIVEADDRUSE keeps it this socket's alone.
        const BOOL yes = TRUE;
        ::setsockopt(listener, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes), sizeof yes);
        if (::bind(listener, at->ai_addr, static_cast<int>(at->ai_addrlen)) == 0
            && ::listen(listener, std::min(backlog, SOMAXCONN)) == 0) {
            std::string ignored;
            if (localName(listener, ignored, boundPort)) {
                bound = listener;
                break;
            }
        }
        ::closesocket(listener);
    }
    ::freeaddrinfo(found);
    return bound;
}

Socket acceptConnection(Socket listener, std::string& address, int& port)
{
    sockaddr_storage peer{};
    int length = sizeof peer;
    // The accepted socket takes the listener's attributes: not inherited.
    const Socket socket = ::accept(listener, reinterpret_cast<sockaddr*>(&peer), &length);
    if (socket == INVALID_SOCKET)
        return kNoSocket;
    if (!numericName(reinterpret_cast<sockaddr*>(&peer), length, address, port)) {
        ::closesocket(socket);
        return kNoSocket;
    }
    // Winsock has no per-call "don't wait": every send and receive on a
    // connection is non-blocking, after waitFor() where a wait is meant.
    setNonBlocking(socket);
    return socket;
}

void prepareConnection(Socket socket, int sendBuffer)
{
    const BOOL yes = TRUE;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&yes), sizeof yes);
    ::setsockopt(socket, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&sendBuffer), sizeof sendBuffer);
}

bool localName(Socket socket, std::string& address, int& port)
{
    sockaddr_storage local{};
    int length = sizeof local;
    return ::getsockname(socket, reinterpret_cast<sockaddr*>(&local), &length) == 0
        && numericName(reinterpret_cast<sockaddr*>(&local), length, address, port);
}

long long receive(Socket socket, char* data, std::size_t size)
{
    const int got = ::recv(socket, data, static_cast<int>(std::min<std::size_t>(size, 1 << 30)), 0);
    return got == SOCKET_ERROR ? -1 : got;
}

long long sendNow(Socket socket, const char* data, std::size_t size)
{
    // Windows raises no signal for a connection the peer closed.
    const int sent = ::send(socket, data, static_cast<int>(std::min<std::size_t>(size, 1 << 30)), 0);
    if (sent != SOCKET_ERROR)
        return sent;
    const int error = ::WSAGetLastError();
    return error == WSAEWOULDBLOCK || error == WSAEINTR ? 0 : -1;
}

void shutDown(Socket socket)
{
    {
        std::lock_guard lock(endedMutex);
        ended.insert(socket);
    }
    ::shutdown(socket, SD_BOTH);
}

void resetOnClose(Socket socket)
{
    const linger reset{1, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&reset), sizeof reset);
}

void closeSocket(Socket socket)
{
    {
        std::lock_guard lock(endedMutex);
        ended.erase(socket);
    }
    ::closesocket(socket);
}

} // namespace lanxing::server::sockets
