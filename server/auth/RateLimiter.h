#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace tolvan::server {

// Token buckets by name (an address, a key): each holds up to `burst`
// requests and refills at `perSecond`. Safe from any thread; buckets that
// have refilled are forgotten, so the table stays as large as the callers
// that were busy lately. Where several instances serve one mailbox each
// keeps its own.
class RateLimiter {
public:
    RateLimiter(double perSecond, double burst) : m_perSecond(perSecond), m_burst(burst) {}

    // Takes one request from `name`'s bucket; false when it is empty.
    bool take(const std::string& name, std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

private:
    struct Bucket {
        double tokens = 0;
        std::chrono::steady_clock::time_point last;
    };
    void forgetFull(std::chrono::steady_clock::time_point now);

    double m_perSecond;
    double m_burst;
    std::mutex m_lock;
    std::unordered_map<std::string, Bucket> m_buckets;
    std::chrono::steady_clock::time_point m_lastSweep;
};

} // namespace tolvan::server
