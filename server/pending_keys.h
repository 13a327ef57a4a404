// SPDX-License-Identifier: MIT
#pragma once

#include "server/service_limits.h"

#include <chrono>
#include <cstddef>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

namespace lanxing::server {

struct PendingKeyLimits {
    std::size_t perAddress = limits::kKeysPerAddress;
    std::size_t total = limits::kMaxPendingKeys;
    std::chrono::steady_clock::duration lifetime = limits::kKeyLifetime;
};

// The keys the key exchange has handed out and that wait for their call, by
// client address. Bounded: at most `perAddress` keys for an address and
// `total` in all (beyond either the oldest goes), each for `lifetime`. Every
// operation does a bounded amount of work: keys are kept in the order they
// were issued, which is also the order in which they expire and are evicted,
// so the oldest is always at hand; an address's own keys are at most
// `perAddress`. An address with no key left takes no memory. Not
// thread-safe.
class PendingKeys {
public:
    using Clock = std::chrono::steady_clock;

    using Limits = PendingKeyLimits;

    explicit PendingKeys(Limits limits = Limits());

    // Keeps `key` for `address` as issued at `now`, on a connection from
    // `port` (0: not known).
    void add(const std::string& address, std::string key, Clock::time_point now, int port = 0);
    // The address's keys still alive at `now`, newest first; those issued on
    // `port` (when not 0) before the others.
    std::vector<std::string> keysOf(const std::string& address, Clock::time_point now, int port = 0) const;
    // Removes `key` of `address`; false when it is not (or no longer) there.
    bool take(const std::string& address, const std::string& key);
    // Removes at most `most` keys whose lifetime has passed at `now`, oldest
    // first; returns how many.
    std::size_t expire(Clock::time_point now, std::size_t most);

    std::size_t size() const { return m_order.size(); }
    std::size_t addresses() const { return m_byAddress.size(); }
    const Limits& limits() const { return m_limits; }

private:
    struct Entry {
        std::string key;
        Clock::time_point issued;
        int port;
        const std::string* address; // the key of its m_byAddress node, which outlives it
    };
    using Order = std::list<Entry>;

    // Removes the oldest key of all.
    void dropOldest();
    void dropEmptyAddress(std::unordered_map<std::string, std::vector<Order::iterator>>::iterator at);

    Limits m_limits;
    Order m_order; // oldest first
    // Each address's keys, oldest first.
    std::unordered_map<std::string, std::vector<Order::iterator>> m_byAddress;
};

} // namespace lanxing::server
