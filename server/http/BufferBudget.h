#pragma once

#include <atomic>
#include <cstdint>

// The bytes that the connections' buffers (request heads as they arrive,
// bodies kept in memory, the pieces a body is read in) may hold together,
// so that many clients holding requests half sent cannot take the
// service's memory. Each connection holds a share and changes it as its
// request moves on; a share that would pass the limit is refused. Safe from
// any thread.
namespace tolvan::server {

class BufferBudget {
public:
    explicit BufferBudget(std::uint64_t limit) : m_limit(limit) {}

    std::uint64_t limit() const { return m_limit; }
    std::uint64_t held() const { return m_held.load(); }

    // Changes a share from `from` bytes to `to`; false, and the share left
    // at `from`, when the growth does not fit.
    bool change(std::uint64_t from, std::uint64_t to);

    // Whether a burst has just ended: the buffers and connections held now
    // (`connections` of them) take a small part of what they took at their
    // peak. The peak then starts again from now, so one burst says so once.
    bool burstEnded(int connections);
    // Notes the connections open now for the peak burstEnded() compares with.
    void note(int connections);

private:
    std::uint64_t footprint(int connections) const;

    const std::uint64_t m_limit;
    std::atomic<std::uint64_t> m_held{0};
    std::atomic<std::uint64_t> m_peak{0};
};

} // namespace tolvan::server
