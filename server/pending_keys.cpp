// SPDX-License-Identifier: MIT
#include "server/pending_keys.h"

#include <algorithm>

namespace lanxing::server {

namespace {

// Expired keys removed along with every new one: more than one, so that
// removal outpaces a steady stream of exchanges.
constexpr std::size_t kExpiredPerAdd = 2;

} // namespace

PendingKeys::PendingKeys(Limits limits) : m_limits(limits)
{
    m_limits.perAddress = std::max<std::size_t>(m_limits.perAddress, 1);
    m_limits.total = std::max<std::size_t>(m_limits.total, 1);
}

void PendingKeys::add(const std::string& address, std::string key, Clock::time_point now, int port)
{
    expire(now, kExpiredPerAdd);
    auto at = m_byAddress.try_emplace(address).first;
    std::vector<Order::iterator>& mine = at->second;
    if (mine.size() >= m_limits.perAddress) {
        m_order.erase(mine.front());
        mine.erase(mine.begin());
    }
    if (m_order.size() >= m_limits.total) {
        // The oldest of all may be this address's own oldest: keep `at`
        // alive by adding first.
        mine.push_back(m_order.insert(m_order.end(), Entry{std::move(key), now, port, &at->first}));
        dropOldest();
        return;
    }
    mine.push_back(m_order.insert(m_order.end(), Entry{std::move(key), now, port, &at->first}));
}

std::vector<std::string> PendingKeys::keysOf(const std::string& address, Clock::time_point now, int port) const
{
    std::vector<std::string> keys;
    const auto at = m_byAddress.find(address);
    if (at == m_byAddress.end())
        return keys;
    // Two passes, newest first in each: the keys issued on `port`, then the others.
    for (const bool onPort : {true, false}) {
        for (auto it = at->second.rbegin(); it != at->second.rend(); ++it) {
            const bool samePort = port != 0 && (*it)->port == port;
            if (samePort == onPort && now - (*it)->issued <= m_limits.lifetime)
                keys.push_back((*it)->key);
        }
    }
    return keys;
}

bool PendingKeys::take(const std::string& address, const std::string& key)
{
    const auto at = m_byAddress.find(address);
    if (at == m_byAddress.end())
        return false;
    std::vector<Order::iterator>& mine = at->second;
    const auto found = std::find_if(mine.begin(), mine.end(), [&key](Order::iterator e) { return e->key == key; });
    if (found == mine.end())
        return false;
    m_order.erase(*found);
    mine.erase(found);
    dropEmptyAddress(at);
    return true;
}

std::size_t PendingKeys::expire(Clock::time_point now, std::size_t most)
{
    std::size_t dropped = 0;
    while (dropped < most && !m_order.empty() && now - m_order.front().issued > m_limits.lifetime) {
        dropOldest();
        ++dropped;
    }
    return dropped;
}

void PendingKeys::dropOldest()
{
    // An address's keys are in issue order too: the oldest of all is the
    // oldest of its address.
    const auto at = m_byAddress.find(*m_order.front().address);
    at->second.erase(at->second.begin());
    m_order.pop_front();
    dropEmptyAddress(at);
}

void PendingKeys::dropEmptyAddress(std::unordered_map<std::string, std::vector<Order::iterator>>::iterator at)
{
    if (!at->second.empty())
        return;
    m_byAddress.erase(at);
    // A flood of addresses leaves a large bucket array behind; give it back
    // once the table is much smaller.
    if (m_byAddress.bucket_count() > 1024 && m_byAddress.size() < m_byAddress.bucket_count() / 8)
        m_byAddress.rehash(m_byAddress.size() * 2);
}

} // namespace lanxing::server
