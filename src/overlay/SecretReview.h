#pragma once

#include "secrets/SecretFinding.h"

#include <QFuture>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QRectF>
#include <QSet>
#include <QSize>
#include <QUuid>

#include <memory>
#include <optional>

class QDialog;

namespace tolvan {

class WindowFocus;

// The dialog in which the user decides which possible secrets on a picture
// are painted over before it is saved: a preview of the picture around the
// findings, a list with check boxes (all checked at first) and three
// buttons. One dialog at a time; main thread.
//
// The dialog comes up over whatever the user was working in, takes the
// keyboard (Return and Escape answer it at once) and, once answered, gives
// the focus back to the window that had it, unless that was one of ours.
class SecretReview : public QObject {
    Q_OBJECT
public:
    struct Decision {
        enum class Kind { hide, keepAll, cancel };
        Kind kind = Kind::cancel;
        QSet<QUuid> ids; // hide: the findings to paint over, never empty
        friend bool operator==(const Decision&, const Decision&) = default;
    };

    explicit SecretReview(QObject* parent = nullptr);
    ~SecretReview() override;

    // What takes the keyboard for the dialog and gives it back afterwards
    // to the window that had it; unset, that is left to the window manager.
    void setWindowFocus(std::unique_ptr<WindowFocus> focus);

    // Shows the findings over `frame` (their rectangles are in its pixels)
    // and finishes with the user's first answer. A dialog still open is
    // answered `cancel` first.
    QFuture<Decision> present(const QList<SecretFinding>& findings, const QImage& frame);
    bool showing() const;
    // Answers the open dialog `cancel`; nothing when none is open.
    void cancelShowing();
    // The open dialog, for tests; none when closed.
    QDialog* dialog() const;

    // The part of a picture of `picture` pixels the preview shows: the
    // findings with a margin, in the preview's 520:340 shape, inside the
    // picture, in whole pixels.
    static QRect focus(const QList<SecretFinding>& findings, QSize picture);
    static constexpr QSize previewSize{520, 340};

private:
    void finish(const Decision& decision);

    std::unique_ptr<WindowFocus> m_focus;
    std::optional<quint64> m_before;
    std::unique_ptr<QPromise<Decision>> m_promise;
    QPointer<QDialog> m_dialog;
};

} // namespace tolvan
