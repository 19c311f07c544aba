#include "server/http/BufferBudget.h"

namespace tolvan::server {
namespace {

// What one open connection costs beyond its buffers (its socket, parser,
// timers): only for telling when a burst has ended.
constexpr std::uint64_t connectionCost = 8 * 1024;
// A burst is worth giving memory back after when this much went.
constexpr std::uint64_t burstBytes = 8 << 20;

} // namespace

bool BufferBudget::change(std::uint64_t from, std::uint64_t to)
{
    if (to <= from) {
        m_held -= from - to;
        return true;
    }
    const std::uint64_t more = to - from;
    std::uint64_t held = m_held.load();
    do {
        if (held + more > m_limit)
            return false;
    } while (!m_held.compare_exchange_weak(held, held + more));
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
