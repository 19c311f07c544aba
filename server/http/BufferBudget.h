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
// a client's part of the limit, or the IPv6 /48 it lies in more than a
// network's part, so that no one client fills it, nor one subscriber
// spreading his connections over the /64s he is given. Safe from any
// thread.
namespace tolvan::server {

class BufferBudget {
public:
    explicit BufferBudget(std::uint64_t limit);

    std::uint64_t limit() const { return m_limit; }
    std::uint64_t held() const { return m_held.load(); }
    // What one client's connections may hold together.
    std::uint64_t clientLimit() const { return m_clientLimit; }
    // What the connections of one IPv6 /48's clients may hold together.
    std::uint64_t networkLimit() const { return m_networkLimit; }
    // What the connections of `client` (or of a /48, "2001:db8:1::/48")
    // hold now.
    std::uint64_t heldBy(const std::string& client) const;
    // The /48 an IPv6 client ("2001:db8:1:2::/64", as addressKey() names
    // it) counts against too; empty for any other.
    static std::string networkOf(const std::string& client);

    // Changes a share of `client` (an addressKey(); empty: the proxy's,
    // which speaks for many and is held to the limit alone) from `from`
    // bytes to `to`; false, and the share left at `from`, when the growth
    // does not fit.
    bool change(const std::string& client, std::uint64_t from, std::uint64_t to);

    // Whether a burst has just ended: the buffers and connections held now
    // (`connections` of them) take a small part of what they took at their
    // peak. The peak then starts again from now, so one burst says so once.
    bool burstEnded(int connections);
    // Notes the connections open now for the peak burstEnded() compares with.
    void note(int connections);

private:
    std::uint64_t footprint(int connections) const;
    // Takes `more` from the part of `holder` within `limit`; false, and
    // nothing taken, when it does not fit. Under m_lock.
    bool take(const std::string& holder, std::uint64_t more, std::uint64_t limit);
    // Gives `less` of the part of `holder` back. Under m_lock.
    void giveBack(const std::string& holder, std::uint64_t less);

    const std::uint64_t m_limit;
    const std::uint64_t m_clientLimit;
    const std::uint64_t m_networkLimit;
    std::atomic<std::uint64_t> m_held{0};
    std::atomic<std::uint64_t> m_peak{0};
    mutable std::mutex m_lock;
    // Clients' parts and /48s' parts, whose keys never look alike.
    std::unordered_map<std::string, std::uint64_t> m_byClient;
};

} // namespace tolvan::server
