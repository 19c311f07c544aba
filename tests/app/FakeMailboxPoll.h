#pragma once

#include "app/MailboxPoll.h"

#include <QPromise>
#include <QStringList>

#include <memory>
#include <stdexcept>
#include <vector>

namespace tolvan::test {

// A mailbox whose requests are written down in order. fetch() moves the
// arriving packages into the inbox. A held step returns a future that ends
// only when the test releases it.
class FakePoll : public MailboxPoll {
public:
    bool available = true;
    bool waiting = false;
    QList<Item> inbox;
    QList<Item> arriving;
    bool holdReplies = false;
    bool failFetch = false;
    bool cancelReplies = false;

    QStringList requests;
    int passes = 0; // every pass asks whether sent edits wait, once
    std::vector<std::unique_ptr<QPromise<void>>> held;

    bool isAvailable() const override { return available; }
    bool sentWaiting() const override
    {
        ++const_cast<FakePoll*>(this)->passes;
        return waiting;
    }
    QFuture<void> fetchReplies() override
    {
        requests << "fetchReplies";
        if (cancelReplies) {
            QPromise<void> promise;
            promise.start();
            promise.future().cancel();
            promise.finish();
            return promise.future();
        }
        if (!holdReplies)
            return QtFuture::makeReadyFuture();
        held.push_back(std::make_unique<QPromise<void>>());
        held.back()->start();
        return held.back()->future();
    }
    QFuture<void> syncInvites() override
    {
        requests << "syncInvites";
        return QtFuture::makeReadyFuture();
    }
    qsizetype inboxCount() const override { return inbox.size(); }
    QFuture<qint64> fetch() override
    {
        requests << "fetch";
        if (failFetch) {
            QPromise<qint64> promise;
            promise.start();
            promise.setException(std::make_exception_ptr(std::runtime_error("offline")));
            promise.finish();
            return promise.future();
        }
        const qint64 got = arriving.size();
        inbox += arriving;
        arriving.clear();
        return QtFuture::makeReadyFuture(got);
    }
    QFuture<void> syncBoard() override
    {
        requests << "syncBoard";
        return QtFuture::makeReadyFuture();
    }
    std::optional<Item> inboxItem(qsizetype index) const override
    {
        if (index < 0 || index >= inbox.size())
            return std::nullopt;
        return inbox[index];
    }
};

} // namespace tolvan::test
