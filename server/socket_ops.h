// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

// The few socket calls the service's HTTP side makes, each with the same
// meaning on every system: POSIX sockets (socket_posix.cpp) or Winsock
// (socket_winsock.cpp). Nothing above this header names a system's socket
// call, constant or error code.
namespace lanxing::server::sockets {

// A socket as the system names it (the HTTP library's socket_t).
#ifdef _WIN32
using Socket = std::uintptr_t; // SOCKET
#else
using Socket = int;
#endif
inline constexpr Socket kNoSocket = static_cast<Socket>(-1);

using Clock = std::chrono::steady_clock;

enum class Ready { Read, Write };

// Waits until `socket` is ready for `what` or `deadline` passes; false on
// the deadline or an error. A wait on an accepted connection that another
// thread ends with shutDown() returns at once (true; the next read finds
// the end or an error).
bool waitFor(Socket socket, Ready what, Clock::time_point deadline);

// A socket bound to `host` (numeric or a name; empty: every address) and
// `port` (0: a free one) and listening with room for `backlog` connects not
// yet accepted, not inherited by programs the service starts, and holding
// its port alone (no second program can bind it while it listens); the
// port bound in `boundPort`. kNoSocket when no address could be bound.
Socket openListener(const std::string& host, int port, int backlog, int& boundPort);

// The next connection on `listener`, with the peer's numeric address and
// port; kNoSocket when there is none or its address cannot be read. Sends
// on it never wait (sendNow()).
Socket acceptConnection(Socket listener, std::string& address, int& port);

// Readies an accepted connection: no delay for small writes, `sendBuffer`
// bytes of send buffer.
void prepareConnection(Socket socket, int sendBuffer);

// The local numeric address and port of `socket`; false when unknown.
bool localName(Socket socket, std::string& address, int& port);

// Reads what has arrived, at most `size` bytes, once waitFor() found the
// socket readable: the count, 0 at the end of the stream, -1 on an error.
long long receive(Socket socket, char* data, std::size_t size);

// Sends what the socket takes now without waiting: the count, 0 when it
// takes nothing now (its buffer is full), -1 when the connection is gone. A
// connection closed by the peer never stops the program (no SIGPIPE).
long long sendNow(Socket socket, const char* data, std::size_t size);

// Ends both directions; a thread waiting on the socket wakes (waitFor()).
void shutDown(Socket socket);

// Makes close() drop what the peer did not take and reset the connection.
void resetOnClose(Socket socket);

void closeSocket(Socket socket);

} // namespace lanxing::server::sockets
