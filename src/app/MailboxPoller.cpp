#include "app/MailboxPoller.h"

#include "foundation/Encodings.h"

#include <QFutureWatcher>
#include <QTimer>

namespace tolvan {
namespace {

// Runs `next` on the main thread once `future` ends, however it ends: a
// failure or a cancel inside a step is the service's to log, and the pass
// goes on. Never synchronously, so a step that is already done does not
// run the rest of the pass inside the caller.
template <typename T, typename Next>
void afterwards(const QFuture<T>& future, QObject* context, Next next)
{
    auto* watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, next] {
        const QFuture<T> done = watcher->future();
        watcher->deleteLater();
        next(done);
    });
    watcher->setFuture(future);
}

} // namespace

MailboxPoller::MailboxPoller(MailboxPoll& poll, bool developer, std::function<bool()> hasInvites,
                             std::function<void(const MailboxPoll::Item&)> announce, QObject* parent)
    : QObject(parent)
    , m_poll(poll)
    , m_developer(developer)
    , m_hasInvites(std::move(hasInvites))
    , m_announce(std::move(announce))
{
}

MailboxPoller::~MailboxPoller() = default;

void MailboxPoller::start()
{
    if (m_timer)
        return;
    pass();
    m_timer = new QTimer(this);
    m_timer->setInterval(interval);
    connect(m_timer, &QTimer::timeout, this, &MailboxPoller::pass);
    m_timer->start();
}

void MailboxPoller::pass()
{
    const bool waiting = m_poll.sentWaiting();
    const bool mine = m_developer || (m_hasInvites && m_hasInvites());
    if (!waiting && !mine)
        return;
    const auto packages = [this, mine] {
        if (mine)
            fetchPackages();
    };
    if (waiting)
        afterwards(m_poll.fetchReplies(), this, [packages](const QFuture<void>&) { packages(); });
    else
        packages();
}

void MailboxPoller::fetchPackages()
{
    const auto fetch = [this] {
        const qsizetype before = m_poll.inboxCount();
        afterwards(m_poll.fetch(), this, [this, before](const QFuture<qint64>& fetched) {
            const qint64 got = !fetched.isCanceled() && fetched.resultCount() > 0 ? fetched.result() : 0;
            afterwards(m_poll.syncBoard(), this, [this, before, got](const QFuture<void>&) {
                if (got <= 0 || m_poll.inboxCount() <= before)
                    return;
                // Only the first package of the pass is announced; the
                // island and the inbox show the others.
                if (const std::optional<MailboxPoll::Item> item = m_poll.inboxItem(before); item && m_announce)
                    m_announce(*item);
            });
        });
    };
    // The invites may have gone while the replies were fetched.
    if (m_hasInvites && m_hasInvites())
        afterwards(m_poll.syncInvites(), this, [fetch](const QFuture<void>&) { fetch(); });
    else
        fetch();
}

bool MailboxPoller::isDevelopersKey(const QByteArray& publicKey, const QString& developerKey)
{
    return !developerKey.isEmpty() && !publicKey.isEmpty() && base64url(publicKey) == developerKey;
}

} // namespace tolvan
