#include "server/http/BufferBudget.h"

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

} // namespace

BufferBudget::BufferBudget(std::uint64_t limit)
    : m_limit(limit), m_clientLimit(std::min(limit, std::max(limit / clientParts, leastClientLimit)))
{
}

std::uint64_t BufferBudget::heldBy(const std::string& client) const
{
    std::lock_guard guard(m_lock);
    const auto found = m_byClient.find(client);
    return found == m_byClient.end() ? 0 : found->second;
}

bool BufferBudget::change(const std::string& client, std::uint64_t from, std::uint64_t to)
{
    if (from == to)
        return true;
    std::lock_guard guard(m_lock);
    if (to < from) {
        m_held -= from - to;
        if (!client.empty()) {
            const auto found = m_byClient.find(client);
            if (found != m_byClient.end() && (found->second -= std::min(found->second, from - to)) == 0)
                m_byClient.erase(found);
        }
        return true;
    }
    const std::uint64_t more = to - from;
    if (m_held.load() + more > m_limit)
        return false;
    if (!client.empty()) {
        std::uint64_t& mine = m_byClient[client];
        if (mine + more > m_clientLimit) {
            if (mine == 0)
                m_byClient.erase(client);
            return false;
        }
        mine += more;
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
