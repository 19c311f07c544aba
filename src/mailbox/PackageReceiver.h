#pragma once

#include <QByteArray>
#include <QString>

namespace tolvan::Mailbox {

// What the keeper of received packages made of one.
struct Receipt {
    enum class Kind {
        newItem, // kept as a new item
        noItem,  // taken without a new item (a verdict, a repeat it ignores)
        refused, // refused for good: `text` is the refusal's sentence
        notKept, // could not be kept this time: `text` is the error for the log
    };
    Kind kind = Kind::noItem;
    QString text;

    bool operator==(const Receipt&) const = default;
};

// Where downloaded packages go: the local inbox. A refused package is
// deleted on the service like a received one; one not kept stays there and
// is downloaded again by the next run. Main thread.
class PackageReceiver {
public:
    virtual ~PackageReceiver() = default;
    // `userFeedback`: the package came from the developer's feedback inbox.
    virtual Receipt receive(const QByteArray& sealed, bool userFeedback) = 0;
};

} // namespace tolvan::Mailbox
