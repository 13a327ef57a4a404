// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstddef>

// Every limit of the reference service's connections, requests and pending
// keys, as defaults; tests set smaller ones through the options that carry
// them.
namespace lanxing::server::limits {

// A request's head must arrive whole within this (counted from the
// connection or from the previous answer, so it is also how long a
// kept-alive connection may stay silent), and its body within the next.
inline constexpr std::chrono::milliseconds kHeadTimeout{5000};
inline constexpr std::chrono::milliseconds kBodyTimeout{10000};
// An answer must be taken by the client within the write time-out, and a
// longer one at no less than the minimum rate: every write time-out must see
// at least kMinSendRate bytes a second of it taken, else the connection ends
// (a download that is cut resumes with a Range request).
inline constexpr std::chrono::milliseconds kWriteTimeout{10000};
inline constexpr std::size_t kMinSendRate = 4 * 1024;
// What the system may hold of an answer for a connection beyond what the
// client has taken (its own buffer grows with a fast client otherwise, and
// then swallows a whole answer for a client that takes nothing).
inline constexpr int kSendBufferBytes = 256 * 1024;

// Open connections in all and from one client address. When all are taken,
// a connection from an address below its own cap ends the connection that
// has been idle longest (waiting for a request), if there is one.
inline constexpr std::size_t kMaxConnections = 512;
inline constexpr std::size_t kMaxConnectionsPerAddress = 64;

inline constexpr std::size_t kMaxHeaderCount = 100;
inline constexpr std::size_t kMaxHeadBytes = 16 * 1024;
inline constexpr std::size_t kMaxBody = 64 * 1024;

// Exchanged keys wait for their call, at most kKeysPerAddress for one client
// address (as many as the connections it may hold, each of which may be
// between its exchange and its call) and kMaxPendingKeys in all; beyond
// either the oldest goes first, and every key goes after its lifetime.
inline constexpr std::size_t kKeysPerAddress = kMaxConnectionsPerAddress;
inline constexpr std::size_t kMaxPendingKeys = 65536;
inline constexpr std::chrono::seconds kKeyLifetime{120};

} // namespace lanxing::server::limits
