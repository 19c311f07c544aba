#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

// The bytes that the connections' buffers (request heads as they arrive,
// bodies kept in memory, the pieces a body is read in) may hold together,
// so that many clients holding requests half sent cannot take the
// service's memory. Each connection holds a share and changes it as its
// request moves on; a share that would pass the limit is refused, and so is
// one that would give its client (an IPv4 address, an IPv6 /64) more than
// a client's part of the limit, so that no one client can fill it. Safe
// from any thread.
namespace tolvan::server {

class BufferBudget {
public:
    explicit BufferBudget(std::uint64_t limit);

    std::uint64_t limit() const { return m_limit; }
    std::uint64_t held() const { return m_held.load(); }
    // What one client's connections may hold together.
    std::uint64_t clientLimit() const { return m_clientLimit; }
    std::uint64_t heldBy(const std::string& client) const;

    // Changes a share of `client` (empty: the proxy's, which speaks for
    // many and is held to the limit alone) from `from` bytes to `to`;
    // false, and the share left at `from`, when the growth does not fit.
    bool change(const std::string& client, std::uint64_t from, std::uint64_t to);

    // Whether a burst has just ended: the buffers and connections held now
    // (`connections` of them) take a small part of what they took at their
    // peak. The peak then starts again from now, so one burst says so once.
    bool burstEnded(int connections);
    // Notes the connections open now for the peak burstEnded() compares with.
    void note(int connections);

private:
    std::uint64_t footprint(int connections) const;

    const std::uint64_t m_limit;
    const std::uint64_t m_clientLimit;
    std::atomic<std::uint64_t> m_held{0};
    std::atomic<std::uint64_t> m_peak{0};
    mutable std::mutex m_lock;
    std::unordered_map<std::string, std::uint64_t> m_byClient;
};

} // namespace tolvan::server
