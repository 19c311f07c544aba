#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>

// The windows on screen the overlay snaps to while it has no area yet.
// Frames are top-left global points: origin at the top-left corner of the
// primary screen, y growing downward.
namespace tolvan::WindowSnap {

struct Window {
    QRectF frame;
    QString owner; // the owning application's name; "" when unknown
    int layer = 0; // 0 for ordinary application windows, above for floating ones

    bool operator==(const Window&) const = default;
};

// The first window of the list (front to back) whose frame holds the point.
std::optional<Window> window(QPointF point, const QList<Window>& windows);

} // namespace tolvan::WindowSnap
