#include "server/http/BufferBudget.h"

#include "server/auth/ClientAddress.h"

#include <algorithm>

namespace tolvan::server {
namespace {

// What one open connection costs beyond its buffers (its socket, parser,
// timers): only for telling when a burst has ended.
constexpr std::uint64_t connectionCost = 8 * 1024;
// A burst is worth giving memory back after when this much went.
constexpr std::uint64_t burstBytes = 8 << 20;

// One client's part of the limit: enough for dozens of requests under way
// at once, and few enough that many clients together do not fill it.
constexpr std::uint64_t clientParts = 32;
constexpr std::uint64_t leastClientLimit = 1 << 20;
// One /48's part: a few clients' worth, as its share of the bytes stored
// is a few addresses' share.
constexpr std::uint64_t networkClients = 3;

} // namespace

BufferBudget::BufferBudget(std::uint64_t limit)
    : m_limit(limit), m_clientLimit(std::min(limit, std::max(limit / clientParts, leastClientLimit))),
      m_networkLimit(std::min(limit, networkClients * m_clientLimit))
{
}

std::string BufferBudget::networkOf(const std::string& client)
{
    if (!client.ends_with("/64"))
        return {};
    return networkKey(std::string_view(client).substr(0, client.size() - 3)).value_or(std::string());
}

std::uint64_t BufferBudget::heldBy(const std::string& client) const
{
    std::lock_guard guard(m_lock);
    const auto found = m_byClient.find(client);
    return found == m_byClient.end() ? 0 : found->second;
}

bool BufferBudget::take(const std::string& holder, std::uint64_t more, std::uint64_t limit)
{
    if (holder.empty())
        return true;
    std::uint64_t& mine = m_byClient[holder];
    if (mine + more > limit) {
        if (mine == 0)
            m_byClient.erase(holder);
        return false;
    }
    mine += more;
    return true;
}

void BufferBudget::giveBack(const std::string& holder, std::uint64_t less)
{
    if (holder.empty())
        return;
    const auto found = m_byClient.find(holder);
    if (found != m_byClient.end() && (found->second -= std::min(found->second, less)) == 0)
        m_byClient.erase(found);
}

bool BufferBudget::change(const std::string& client, std::uint64_t from, std::uint64_t to)
{
    if (from == to)
        return true;
    const std::string network = networkOf(client);
    std::lock_guard guard(m_lock);
    if (to < from) {
        m_held -= from - to;
        giveBack(client, from - to);
        giveBack(network, from - to);
        return true;
    }
    const std::uint64_t more = to - from;
    if (m_held.load() + more > m_limit)
        return false;
    if (!take(client, more, m_clientLimit))
        return false;
    if (!take(network, more, m_networkLimit)) {
        giveBack(client, more);
        return false;
    }
    m_held += more;
    return true;
}

std::uint64_t BufferBudget::footprint(int connections) const
{
    return m_held.load() + std::uint64_t(connections > 0 ? connections : 0) * connectionCost;
}

void BufferBudget::note(int connections)
{
    const std::uint64_t now = footprint(connections);
    std::uint64_t peak = m_peak.load();
    while (now > peak && !m_peak.compare_exchange_weak(peak, now)) {
    }
}

bool BufferBudget::burstEnded(int connections)
{
    const std::uint64_t now = footprint(connections);
    std::uint64_t peak = m_peak.load();
    if (peak < now + burstBytes || now > peak / 4)
        return false;
    return m_peak.compare_exchange_strong(peak, now);
}

} // namespace tolvan::server
