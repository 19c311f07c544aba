#include "ui/IslandFont.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>

namespace tolvan {

QFont islandFont(double points, QFont::Weight weight)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // Qt's points follow the screen's logical DPI; a view point here is one
    // logical pixel whatever that DPI is.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    font.setPointSizeF(points * 72.0 / (dpi > 0 ? dpi : 96.0));
    font.setWeight(weight);
    return font;
}

} // namespace tolvan
