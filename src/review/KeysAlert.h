#pragma once

#include "platform/Keyring.h"
#include "review/Prompts.h"

#include <QCoreApplication>
#include <QString>

namespace tolvan {

// What the user is told when an action stops because this computer's keys
// could not be had (making an invite link, accepting one, sending edits or a
// verdict): an alert, where a toast would be gone before it is read, that
// says what to do about the keyring as it is now.
class KeysAlert {
    Q_DECLARE_TR_FUNCTIONS(tolvan::KeysAlert)

public:
    // The advice for a keyring in `place`: unlock the login keyring, or
    // where none can be unlocked, start Tolvan with TOLVAN_KEYRING=file and
    // what that costs; a file store that could not be written; no keyring
    // at all. `fileStore` is the folder the file store keeps its keys in.
    static QString advice(Keyring::Place place, const QString& fileStore);

    // The alert: `message` (the action's sentence, "Tolvan could not make
    // its keys: …") over the advice for the process's keyring; behind a
    // locked keyring, where the keys exist, lockedMessage() instead. Asks
    // the keyring (blocking) and logs what it said.
    static Prompts::Alert alert(const QString& message);

    // The sentence for keys kept behind a keyring that stayed locked.
    static QString lockedMessage();

    // Shows that alert; the action is over either way. The sentence it
    // said, for the line of a window the action started from, so the two
    // never disagree.
    static QString show(Prompts& prompts, const QString& message);

    // The alert for a start with TOLVAN_KEYRING=file while the desktop's
    // keyring keeps keys of an earlier Tolvan: what those keys sealed
    // (invites, reviewers' tokens, reply tokens) cannot be opened here.
    static Prompts::Alert otherStore();

private:
    static QString fileStoreCost(const QString& fileStore);
};

} // namespace tolvan
