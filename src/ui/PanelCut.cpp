#include "ui/PanelCut.h"

#include "platform/PanelShapes.h"

#include <QPainterPath>
#include <QWidget>
#include <QWindow>

namespace tolvan::PanelCut {

QRegion region(const QPainterPath& path)
{
    return QRegion(path.toFillPolygon().toPolygon());
}

QRegion rounded(const QRectF& rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return region(path);
}

namespace {

PanelShapes*& handedShapes()
{
    static PanelShapes* shapes = nullptr;
    return shapes;
}

// What a shape is set to: the painted pixels, none with a compositor, and
// one pixel rather than an empty shape, which would show the whole window.
QRegion shape(const QRegion& painted)
{
    if (handedShapes() && handedShapes()->compositing())
        return QRegion();
    return painted.isEmpty() ? QRegion(0, 0, 1, 1) : painted;
}

} // namespace

void setShapes(PanelShapes& shapes)
{
    handedShapes() = &shapes;
}

PanelShapes* shapes()
{
    return handedShapes();
}

void apply(QWidget& window, const QRegion& painted)
{
    const QRegion cut = shape(painted);
    if (cut.isEmpty())
        window.clearMask();
    else
        window.setMask(cut);
}

void apply(QWindow& window, const QRegion& painted)
{
    window.setMask(shape(painted));
}

} // namespace tolvan::PanelCut
