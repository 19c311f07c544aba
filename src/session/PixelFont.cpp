#include "session/PixelFont.h"

#include <QGuiApplication>
#include <QPaintDevice>

#include <algorithm>

namespace tolvan {

QFont pixelFont(qreal pixels, QFont::Weight weight, const QPaintDevice* device)
{
    QFont font = QGuiApplication::font();
    const int dpi = device ? device->logicalDpiY() : 72;
    font.setPointSizeF(std::max<qreal>(pixels, 0.01) * 72.0 / (dpi > 0 ? dpi : 72));
    font.setWeight(weight);
    return font;
}

} // namespace tolvan
