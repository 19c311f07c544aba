#pragma once

#include "capture/SelectionOverlay.h"

#include <QList>
#include <QRectF>
#include <QStringList>
#include <QUuid>
#include <QtCore/qnamespace.h>

#include <optional>

namespace tolvan {

// What one input to the overlay model asks of the window around it. The
// widget forwards an event, then acts on these: it writes the log lines,
// repaints the dirty rect, hands a finish to the controller and passes the
// callbacks on.
struct OverlayEffects {
    struct Finish {
        QList<SelectedRegion> areas;
        SelectionOverlay::CloseReason reason = SelectionOverlay::CloseReason::escape;
    };

    // The overlay ends with these areas (empty: no shot).
    std::optional<Finish> finish;
    // The input was taken; false: the key goes on to the normal handling.
    bool used = false;
    // A key press or a pointer press, drag step or release: restarts the
    // inactivity time limit. Pointer moves are no activity.
    bool activity = false;
    // A press that starts selecting (the microphone may open).
    bool selectionBegan = false;
    // An area was chosen (speech said before it goes there).
    std::optional<QUuid> areaChosen;
    // The user typed over spoken text of this area (its dictation restarts).
    std::optional<QUuid> userEdit;
    // Lines for the capture log, in order, at info level.
    QStringList logLines;
    // What to repaint, in view points; empty when nothing changed on screen.
    QRectF dirty;
    // The pointer shape to show now; none: leave it as it is.
    std::optional<Qt::CursorShape> cursor;
    // Ask the element probe for the chain under this view point.
    std::optional<QPointF> probe;
    // Forget the point waiting for the element probe.
    bool dropProbe = false;

    // Writes logLines through the program's log.
    void writeLog() const;
    // Adds what a later step of the same input asks: flags add up, lines
    // append, dirty rects unite, a later value replaces an earlier one.
    void merge(const OverlayEffects& later);
};

} // namespace tolvan
