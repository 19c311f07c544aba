/*
 * Token-bucket limiting. take() refills a name's bucket by the time since its last use, capped at
 * the burst, then spends one token. Once a minute, buckets that would be full by now are dropped.
 */
#include "server/auth/RateLimiter.h"

#include <algorithm>

namespace tolvan::server {

bool RateLimiter::take(const std::string& name, std::chrono::steady_clock::time_point now)
{
    std::lock_guard guard(m_lock);
    if (now - m_lastSweep > std::chrono::seconds(60))
        forgetFull(now);
    // A name seen for the first time, or again after being dropped, starts with a full bucket.
    auto [found, added] = m_buckets.try_emplace(name, Bucket{m_burst, now});
    Bucket& bucket = found->second;
    const double seconds = std::chrono::duration<double>(now - bucket.last).count();
    // A `now` earlier than the bucket's last use adds nothing instead of draining it.
    bucket.tokens = std::min(m_burst, bucket.tokens + std::max(0.0, seconds) * m_perSecond);
    bucket.last = now;
    if (bucket.tokens < 1)
        return false;
    bucket.tokens -= 1;
    return true;
}

void RateLimiter::forgetFull(std::chrono::steady_clock::time_point now)
{
    m_lastSweep = now;
    std::erase_if(m_buckets, [&](const auto& entry) {
        const double seconds = std::chrono::duration<double>(now - entry.second.last).count();
        // A dropped bucket would have been full anyway, so dropping it changes no answer.
        return entry.second.tokens + seconds * m_perSecond >= m_burst;
    });
}

} // namespace tolvan::server
