#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <expected>
#include <functional>

class QObject;

namespace tolvan {

// Small secrets kept per computer, each under a service and an account name,
// with add-only semantics: an add never replaces an item that is already
// there, so a key once made stays the key. Items leave only through remove(),
// which the removal of the program uses.
//
// Calls are synchronous and may come from any thread. None runs an event
// loop while it waits, so no queued work of the caller runs inside a call.
// None asks the user anything either: an item behind a locked keyring
// answers denied. Only unlock() puts up the desktop's unlock prompt, and
// only a user's own action calls it, never a timer or a poll.
class Keyring {
public:
    // The outcome of a call. The numbers go into log lines and never change.
    enum class Status {
        success = 0,
        itemNotFound = 1,
        duplicateItem = 2, // an add found the item already there
        unavailable = 3,   // no keyring answered
        denied = 4,        // locked, or access refused
        failed = 5,        // anything else: a damaged item, an I/O error …
    };

    // Where the calls go and whether they can get through now: what a user
    // can do once a call was refused depends on it. Asked after a failure,
    // never on the way of a call.
    enum class Place {
        open,     // a keyring that answers for itself: it took or refused the call
        locked,   // the Secret Service, whose collection for new items is locked
        files,    // the file store (no Secret Service runs, or TOLVAN_KEYRING=file)
        none,     // no keyring at all
    };

    virtual ~Keyring();

    // Blocking (the Secret Service is asked); open unless the keyring knows better.
    virtual Place place() { return Place::open; }

    // The item's bytes; itemNotFound when there is none.
    virtual std::expected<QByteArray, Status> read(const QString& service, const QString& account) = 0;
    // Adds the item; duplicateItem, and nothing written, when it exists.
    virtual Status add(const QString& service, const QString& account, const QByteArray& secret) = 0;
    // Deletes the item; itemNotFound when there was none.
    virtual Status remove(const QString& service, const QString& account) = 0;

    // Asks the user, with the desktop's own prompt, to unlock what keeps the
    // items of `services` or would take a new one, without holding the
    // calling thread. `done` runs on `context`'s thread once the user
    // answered, with whether the calls now get through, or at once (true)
    // when nothing is locked; never once `context` is gone. Calls made
    // meanwhile still answer denied. This keyring has no lock: at once.
    virtual void unlock(const QStringList& services, QObject* context, std::function<void(bool unlocked)> done);
};

} // namespace tolvan
