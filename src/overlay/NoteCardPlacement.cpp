/*
 * Computes the note card's width, its field's height cap and its rectangle from the area and the
 * screen's bounds.
 */
#include "overlay/NoteCardPlacement.h"

#include <algorithm>

namespace tolvan::NoteCardPlacement {

double width(double areaWidth, double minimum)
{
    // Example: an area 200 wide with a minimum of 400 gives min(400, 640) = 400; an area 900 wide
    // with a minimum of 300 gives 640.
    return std::min(std::max({areaWidth, 360.0, minimum}), std::max(640.0, minimum));
}

double fieldCap(double screenHeight)
{
    const double part = 0.45 * screenHeight;
    return part >= 80 ? part : 80;
}

QRectF place(const QRectF& a, const QRectF& b, double w, double h, bool multiRegion)
{
    double y = a.bottom() + 12 + (multiRegion ? 36 : 0);
    double x = a.left();
    // Past the bottom margin the card moves above the area; if that passes the top margin too, it
    // sits inside the area's bottom edge, at least 8 down.
    if (y + h > b.bottom() - 8)
        y = a.top() - h - 8;
    if (y < 8)
        y = std::max(a.bottom() - h - 8, 8.0);
    x = std::max(x, 8.0);
    x = std::min(x, b.right() - w - 8);
    return QRectF(x, y, w, h);
}

} // namespace tolvan::NoteCardPlacement
