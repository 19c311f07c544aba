#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>

namespace tolvan::server {

class Blobs;
class Store;

// Deletes what expired, on a thread of its own, one run at a time: unbound
// tokens past their expiry with their links and replies, packages and
// replies past the retention, links past an invite's lifetime, inboxes that
// hold nothing and whose owner has not come for `inboxIdle` (but never
// `keepInbox`), used signing times no signature can reuse. A run that fails
// is logged and the next one comes as usual.
class Janitor {
public:
    Janitor(Store& store, Blobs& blobs, std::chrono::seconds retention, std::chrono::seconds every,
            std::chrono::seconds inboxIdle = std::chrono::seconds(90 * 86'400), std::string keepInbox = {});
    ~Janitor();
    Janitor(const Janitor&) = delete;
    Janitor& operator=(const Janitor&) = delete;

    // One run now, on the caller's thread.
    void runOnce();
    void start();
    // Removes package files whose record never came: a crash between the
    // rename and the commit, or a record whose commit was in doubt. Only
    // before the service takes requests, when no upload of its own can be
    // between the two and the folder's lock keeps every other instance
    // out; where other instances share the records and the folder, only
    // files older than an hour, and each run of the janitor later removes
    // those that have grown older than an hour since.
    void removeStrays();

private:
    // Removes files without a record kept before `before` (seconds since
    // the epoch).
    void sweepStrays(std::int64_t before);

    Store& m_store;
    Blobs& m_blobs;
    std::chrono::seconds m_retention;
    std::chrono::seconds m_every;
    std::chrono::seconds m_inboxIdle;
    std::string m_keepInbox;
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::thread m_thread;
    std::mutex m_runLock;
    std::string m_holder; // this instance, for the janitor's lease
    std::unordered_set<std::string> m_recorded; // package files found with their record
};

} // namespace tolvan::server
