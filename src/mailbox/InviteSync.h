#pragma once

#include "mailbox/MailboxFailure.h"

#include <QMap>
#include <QString>

#include <optional>

namespace tolvan::Mailbox {

// What one invite sync left undone.
struct SyncOutcome {
    // The sync could not start ("offline", status 0), or the inbox's
    // registration failed; absent otherwise.
    std::optional<Failure> failure;
    // Each token (the token text itself) whose registration failed in this
    // run, "offline" included.
    QMap<QString, Failure> refused;

    bool operator==(const SyncOutcome&) const = default;
};

} // namespace tolvan::Mailbox
