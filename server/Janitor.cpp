#include "server/Janitor.h"

#include "server/Log.h"
#include "server/auth/Signature.h"
#include "server/store/Blobs.h"
#include "server/store/Store.h"

#include <ctime>

#include <exception>
#include <string>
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
    } catch (const std::exception& failure) {
        logLine(std::string("janitor: run failed: ") + failure.what());
    }
}

void Janitor::removeStrays()
{
    // Where other instances share the store, one of them may be between
    // keeping an upload and its record: a package younger than an hour is
    // left to a later start.
    const std::int64_t young = std::int64_t(std::time(nullptr)) - 3600;
    try {
        std::vector<std::string> strays;
        for (const auto& [id, keptAt] : m_blobs.kept())
            if (!m_store.hasPackage(id) && !(m_store.shared() && keptAt > young))
                strays.push_back(id);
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
