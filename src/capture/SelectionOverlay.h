#pragma once

#include "session/AreaMark.h"
#include "session/ImageBudget.h"
#include "session/TextTokens.h"

#include <QFuture>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>
#include <QUuid>

#include <optional>

class QScreen;

namespace tolvan {

class DictationController;

// One area the user chose in the overlay.
struct SelectedRegion {
    QUuid id = QUuid::createUuid();
    QRectF rect;            // screen-local points, origin top-left
    QString note;           // "" when none
    QList<AreaMark> marks;  // area-local points
    QList<QRectF> covers;   // area-local points
    qint64 textTokens = 0;  // tokens of the screen text inside the area
};

// The full-screen overlay in which the user chooses areas over a frozen
// screen. The capture backend makes one per interactive capture (through a
// maker the application installs) and calls run() once.
class SelectionOverlay {
public:
    // Why an overlay closed; the reason decides which areas come back.
    enum class CloseReason { selected, committed, escape, rightClick, globalEscape, retrigger, inactivity, maxLifetime };

    virtual ~SelectionOverlay() = default;

    // Covers `screen` with `frozen` and lets the user choose; the future
    // finishes when the overlay closes (an empty list: no shot), never fails.
    virtual QFuture<QList<SelectedRegion>> run(QScreen* screen, const QImage& frozen, const ImageBudget& budget,
                                               bool multiRegion, DictationController* dictation,
                                               std::optional<QFuture<QList<TextTokens::FrameWord>>> words) = 0;
    // Ends the overlay from outside; retrigger keeps the areas drawn so far.
    virtual void cancel(CloseReason reason) = 0;
    // The trigger's single tap: the microphone on or off.
    virtual void toggleMicrophone() = 0;

    // The number shown for the first area; a stop along a page review
    // continues the page's numbering. Main thread.
    static inline int firstAreaNumber = 1;
};

} // namespace tolvan
