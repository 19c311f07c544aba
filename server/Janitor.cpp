#include "server/Janitor.h"

#include "server/Log.h"
#include "server/auth/Signature.h"
#include "server/store/Blobs.h"
#include "server/store/Store.h"

#include <ctime>
#include <exception>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tolvan::server {

Janitor::Janitor(Store& store, Blobs& blobs, std::chrono::seconds retention, std::chrono::seconds every,
                 std::chrono::seconds inboxIdle, std::string keepInbox)
    : m_store(store), m_blobs(blobs), m_retention(retention), m_every(every), m_inboxIdle(inboxIdle),
      m_keepInbox(std::move(keepInbox)), m_holder(randomUuid())
{
}

Janitor::~Janitor()
{
    {
        std::lock_guard guard(m_lock);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void Janitor::runOnce()
{
    std::lock_guard run(m_runLock);
    try {
        const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count();
        // Of several instances on shared records one janitor works at a
        // time; the lease outlasts two rounds, so a janitor that died is
        // followed by another.
        if (!m_store.takeLease("janitor", m_holder, now, 2 * m_every.count() + 60))
            return;
        Store::Expiry expiry;
        expiry.now = now;
        expiry.keepUntil = now - m_retention.count();
        expiry.linksUntil = now - Store::inviteSeconds;
        expiry.idleUntil = now - m_inboxIdle.count();
        expiry.keepInbox = m_keepInbox;
        // A signing time further back than the allowed skew is refused
        // anyway; an hour's margin, behind the newest time taken as well as
        // behind the clock, keeps the ledger whole across a clock step.
        expiry.timesWindow = 3600;
        const Store::Expired gone = m_store.expire(expiry);
        for (const std::string& id : gone.packages)
            m_blobs.remove(id);
        m_store.vacuum();
        if (!gone.packages.empty() || gone.links > 0 || gone.inboxes > 0)
            logLine("janitor: " + std::to_string(gone.packages.size()) + " package(s), " + std::to_string(gone.links)
                    + " link(s) and " + std::to_string(gone.inboxes) + " idle inbox(es) expired");
        // What a commit in doubt or another instance's crash left, once no
        // upload can still be on its way to a record. (An instance alone
        // swept at its start, and removes the file of a record that fails.)
        if (m_store.shared())
            sweepStrays(now - 3600);
    } catch (const std::exception& failure) {
        logLine(std::string("janitor: run failed: ") + failure.what());
    }
}

void Janitor::removeStrays()
{
    // Where other instances share the store, one of them may be between
    // keeping an upload and its record: a package younger than an hour is
    // left to a later run.
    const std::int64_t now = std::int64_t(std::time(nullptr));
    sweepStrays(m_store.shared() ? now - 3600 : now + 1);
}

void Janitor::sweepStrays(std::int64_t before)
{
    try {
        std::vector<std::string> strays;
        // A file found with its record keeps it until both go: asked once.
        std::unordered_set<std::string> recorded;
        for (const auto& [id, keptAt] : m_blobs.kept()) {
            if (keptAt >= before)
                continue;
            if (m_recorded.contains(id) || m_store.hasPackage(id))
                recorded.insert(id);
            else
                strays.push_back(id);
        }
        m_recorded = std::move(recorded);
        for (const std::string& id : strays)
            m_blobs.remove(id);
        if (!strays.empty())
            logLine("janitor: " + std::to_string(strays.size()) + " package file(s) without a record removed");
    } catch (const std::exception& failure) {
        logLine(std::string("janitor: stray files not removed: ") + failure.what());
    }
}

void Janitor::start()
{
    m_thread = std::thread([this] {
        std::unique_lock guard(m_lock);
        while (!m_stopping) {
            guard.unlock();
            runOnce();
            guard.lock();
            m_wake.wait_for(guard, m_every, [this] { return m_stopping; });
        }
    });
}

} // namespace tolvan::server
