// SPDX-License-Identifier: MIT
// The service's socket calls on Windows, with Winsock 2 (socket_ops.h).
#include "server/socket_ops.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <type_traits>
#include <unordered_map>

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
// in another is not documented (Wine's does not), so each connection has an
// event that shutDown() sets, and a wait on a connection waits for its
// socket's network event or that one.
struct Events {
    WSAEVENT network = WSA_INVALID_EVENT; // the socket's FD_READ / FD_WRITE / FD_CLOSE
    HANDLE ended = nullptr;               // set by shutDown()
};

std::mutex eventsMutex;
std::unordered_map<Socket, Events> events; // of every accepted connection not yet closed

bool eventsOf(Socket socket, Events& found)
{
    std::lock_guard lock(eventsMutex);
    const auto at = events.find(socket);
    if (at == events.end())
        return false;
    found = at->second;
    return true;
}

// 1: ready, 0: not yet, -1: an error.
int pollNow(Socket socket, Ready what, int timeoutMs)
{
    WSAPOLLFD entry{};
    entry.fd = socket;
    entry.events = what == Ready::Read ? POLLRDNORM : POLLWRNORM;
    const int ready = ::WSAPoll(&entry, 1, timeoutMs);
    if (ready > 0)
        return 1;
    return ready == SOCKET_ERROR && ::WSAGetLastError() != WSAEINTR ? -1 : 0;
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
    Events own;
    const bool connection = eventsOf(socket, own);
    for (;;) {
        const int now = pollNow(socket, what, 0);
        if (now != 0)
            return now > 0;
        if (connection && WaitForSingleObject(own.ended, 0) == WAIT_OBJECT_0)
            return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        const DWORD timeout = static_cast<DWORD>(std::min<long long>(left, 1000 * 60));
        if (!connection) {
            // The listener: its accept loop waits in short steps anyway.
            if (pollNow(socket, what, static_cast<int>(timeout)) < 0)
                return false;
            continue;
        }
        // FD_WRITE is only signalled after a send found the buffer full;
        // the polls before and after the selection cover the rest.
        const long selected = (what == Ready::Read ? FD_READ : FD_WRITE) | FD_CLOSE;
        if (::WSAEventSelect(socket, own.network, selected) != 0)
            return false;
        if (pollNow(socket, what, 0) == 0) {
            const HANDLE handles[] = {own.network, own.ended};
            WaitForMultipleObjects(2, handles, FALSE, timeout);
        }
        // Unselected again: the socket stays non-blocking.
        ::WSAEventSelect(socket, nullptr, 0);
        ::WSAResetEvent(own.network);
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
    Events own;
    own.network = ::WSACreateEvent();
    own.ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (own.network == WSA_INVALID_EVENT || own.ended == nullptr) {
        if (own.network != WSA_INVALID_EVENT)
            ::WSACloseEvent(own.network);
        if (own.ended)
            CloseHandle(own.ended);
        ::closesocket(socket);
        return kNoSocket;
    }
    std::lock_guard lock(eventsMutex);
    events[socket] = own;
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
    ::shutdown(socket, SD_BOTH);
    Events own;
    if (eventsOf(socket, own))
        SetEvent(own.ended);
}

void resetOnClose(Socket socket)
{
    const linger reset{1, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&reset), sizeof reset);
}

void closeSocket(Socket socket)
{
    {
        std::lock_guard lock(eventsMutex);
        const auto at = events.find(socket);
        if (at != events.end()) {
            ::WSACloseEvent(at->second.network);
            CloseHandle(at->second.ended);
            events.erase(at);
        }
    }
    ::closesocket(socket);
}

} // namespace lanxing::server::sockets
