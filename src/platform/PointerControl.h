#pragma once

#include <QByteArray>
#include <QPoint>

#include <memory>
#include <optional>

namespace tolvan {

// The mouse pointer as a page capture drives it: read where it is, put it
// somewhere, and turn the wheel over a point. Positions are device pixels of
// the whole desktop. Any one thread at a time (the capture's worker).
class PointerControl {
public:
    virtual ~PointerControl();

    // Where the pointer is now; none without a desktop.
    virtual std::optional<QPoint> position() = 0;
    // Puts the pointer at `point` without a motion of the user's own.
    virtual bool warp(QPoint point) = 0;
    // Moves the pointer to `point` as a real motion does, so that what lies
    // under it sees the pointer arrive.
    virtual bool move(QPoint point) = 0;
    // Turns the wheel at `point` by `delta` points (positive: toward the
    // top of the content) and answers the delta actually posted, 0 when
    // nothing could be posted. The desktop knows only whole wheel clicks.
    virtual double wheel(QPoint point, double delta) = 0;

    // One wheel click as this desktop's applications scroll it, in points.
    static constexpr double clickPoints = 120;
    // The whole clicks for a delta: rounded to the nearest, at least one,
    // the sign of the delta (none for 0 or a value that is not a number).
    static int clicks(double delta);

    // XTest over a connection of its own to `display` (empty: $DISPLAY).
    static std::unique_ptr<PointerControl> x11(const QByteArray& display = {});
    // The one that refuses everything.
    static std::unique_ptr<PointerControl> refusing();
};

} // namespace tolvan
