#pragma once

#include "app/MailboxPoll.h"

#include <QCoreApplication>
#include <QString>

namespace tolvan {

// What the user is told about a received package: the notification's title
// and body, and the toast that stands in where notifications are refused.
struct MailboxNews {
    Q_DECLARE_TR_FUNCTIONS(MailboxNews)

public:
    QString title;
    QString body;
    QString toast;

    bool operator==(const MailboxNews&) const = default;

    static MailboxNews of(const MailboxPoll::Item& item);
};

} // namespace tolvan
