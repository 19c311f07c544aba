#pragma once

#include <QList>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>

#include <optional>

// Conversions between the coordinate systems of a capture. Qt's global
// coordinates already have their origin at the top-left of the first screen
// with y growing downward, so "global" here means Qt's logical points.
// Screens are given as their geometries in the system's order; the pure
// functions take them as a list so that layouts can be tested without
// screens.
namespace tolvan::ScreenGeometry {

// The first screen whose rectangle contains the point; none when none does.
std::optional<qsizetype> screen(QPointF point, const QList<QRectF>& screens);

// The union of all screens; the null rectangle when there is none.
QRectF unionFrame(const QList<QRectF>& screens);

// A rectangle of a screen in global points, from screen-local points.
QRectF global(const QRectF& local, const QRectF& screen);
// The reverse: global points to screen-local points.
QRectF local(const QRectF& global, const QRectF& screen);

// Screen-local points to pixels of an image of `pixels` that shows a screen
// of `points`: scaled per axis, then widened to whole pixels (origin rounded
// down, far edges rounded up). Empty for an empty or non-finite result.
QRect toPixels(const QRectF& local, QSize pixels, QSizeF points);

// The device-pixel rectangle of a screen on the root window: Qt keeps a
// screen's top-left where the window system has it and scales only its
// size, so the origin stays and the size grows by the ratio.
QRect devicePixels(const QRect& geometry, double devicePixelRatio);

} // namespace tolvan::ScreenGeometry
