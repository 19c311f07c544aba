#include "ui/PanelCut.h"

#include "platform/PanelShapes.h"
#include "platform/Platform.h"

#include <QPainterPath>
#include <QWidget>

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

void apply(QWidget& window, const QRegion& painted)
{
    if (Platform::shared().panelShapes().compositing())
        window.clearMask();
    else
        window.setMask(painted.isEmpty() ? QRegion(0, 0, 1, 1) : painted);
}

} // namespace tolvan::PanelCut
