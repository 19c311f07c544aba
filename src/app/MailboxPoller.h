#pragma once

#include "app/MailboxPoll.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

class QTimer;

namespace tolvan {

// The mailbox poll: one pass at start, then one every two minutes. A pass
// fetches the replies to sent edits while any wait, and on a computer that
// made invites (or the developer's) syncs the invites, fetches new packages,
// syncs the board and announces the first package this pass received. A
// pass with nothing to do makes no request. Passes do not wait for each
// other: a slow one may overlap the next, and each reads the stores afresh.
// Main thread.
class MailboxPoller : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds interval{120};

    // `hasInvites`: this computer made at least one invite. `announce`: the
    // first package a pass received.
    MailboxPoller(MailboxPoll& poll, bool developer, std::function<bool()> hasInvites,
                  std::function<void(const MailboxPoll::Item&)> announce, QObject* parent = nullptr);
    ~MailboxPoller() override;

    // One pass now, then the repeating timer.
    void start();
    // One pass; returns at once, the pass goes on as its futures finish.
    void pass();

    // None before start().
    QTimer* timer() const { return m_timer; }

    // Whether `publicKey` (raw bytes) is the developer's key, given as
    // unpadded base64url; an empty developer key matches nothing.
    static bool isDevelopersKey(const QByteArray& publicKey, const QString& developerKey);

private:
    void fetchPackages();

    MailboxPoll& m_poll;
    bool m_developer;
    std::function<bool()> m_hasInvites;
    std::function<void(const MailboxPoll::Item&)> m_announce;
    QTimer* m_timer = nullptr;
};

} // namespace tolvan
