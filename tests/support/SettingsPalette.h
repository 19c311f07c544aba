#pragma once

// The two palettes the windows' pictures are taken in: Fusion's own light one
// and a dark one close to a dark desktop theme's.
#include <QColor>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

namespace tolvan::test {

inline QPalette settingsPalette(bool dark)
{
    QPalette palette = QStyleFactory::create(QStringLiteral("Fusion"))->standardPalette();
    if (dark) {
        palette.setColor(QPalette::Window, QColor(40, 40, 44));
        palette.setColor(QPalette::Base, QColor(52, 52, 58));
        palette.setColor(QPalette::Button, QColor(62, 62, 68));
        palette.setColor(QPalette::WindowText, QColor(235, 235, 240));
        palette.setColor(QPalette::ButtonText, QColor(235, 235, 240));
        palette.setColor(QPalette::Text, QColor(235, 235, 240));
        palette.setColor(QPalette::PlaceholderText, QColor(160, 160, 170));
        palette.setColor(QPalette::Mid, QColor(80, 80, 88));
        palette.setColor(QPalette::Highlight, QColor(10, 132, 255));
    }
    return palette;
}

} // namespace tolvan::test
