#pragma once

#include "secrets/SecretFinding.h"

#include <QFuture>
#include <QImage>
#include <QList>
#include <QSet>
#include <QUuid>

namespace tolvan {

// The dialog in which the user decides about possible secrets on a shot,
// as the capture service sees it; the application installs it.
class SecretReviewGate {
public:
    struct Decision {
        enum class Kind { hide, keepAll, cancel };
        Kind kind = Kind::cancel;
        QSet<QUuid> ids; // hide: the findings to paint over
    };

    virtual ~SecretReviewGate() = default;

    // Shows the findings over the frozen screen; finishes with the decision.
    virtual QFuture<Decision> present(const QList<SecretFinding>& findings, const QImage& frozen) = 0;
    // Whether the dialog is on screen now.
    virtual bool showing() const = 0;
    // Ends a dialog on screen with `cancel`; nothing when none is shown.
    virtual void cancelShowing() = 0;
};

} // namespace tolvan
