#pragma once

#include <QRectF>

// Where the note card of the active area goes over the screen: as wide as
// the area within 360–640 (wider only for its header), below the area,
// above it when there is no room, inside its bottom edge for an area as
// tall as the screen; 8 from the screen's edges. Pure functions.
namespace tolvan::NoteCardPlacement {

double width(double areaWidth, double minimum);
// The field stops growing at 45 % of the screen's height, or at 80 on a
// screen so short that this is less.
double fieldCap(double screenHeight);
// The card of that size for the area; `multiRegion` leaves 36 more below
// the area for the chips of areas beneath.
QRectF place(const QRectF& area, const QRectF& bounds, double width, double height, bool multiRegion);

} // namespace tolvan::NoteCardPlacement
