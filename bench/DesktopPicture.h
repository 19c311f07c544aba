#pragma once

#include "GradientPicture.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QString>

namespace tolvan::bench {

// Something like a 3840 × 2160 desktop: a gradient, panels, lines of text
// and a photo-like patch of noise, so the encoder has both flat and busy
// regions.
inline QImage desktopPicture()
{
    constexpr int width = 3840;
    constexpr int height = 2160;
    QImage image = gradientPicture({width, height}, QColor(250, 250, 250), QColor(40, 60, 120));
    QPainter painter(&image);
    for (int i = 0; i < 6; ++i)
        painter.fillRect(200 + i * 580, 300 + (i % 3) * 500, 520, 420, QColor::fromHsv(i * 60, 60, 240));
    QFont font = painter.font();
    font.setPixelSize(22);
    painter.setFont(font);
    for (int y = 0; y < height; y += 34)
        painter.drawText(40, y + 26, QStringLiteral("A line of text on the frozen screen, row %1 · fn main() { return %2; }")
                                         .arg(y)
                                         .arg(y * 7));
    painter.end();
    QRandomGenerator random(3);
    for (int y = 1400; y < 2000; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 2600; x < 3600; ++x)
            line[x] = qRgb(128 + int(random.bounded(60)), 90 + int(random.bounded(60)), 60 + int(random.bounded(40)));
    }
    return image;
}

} // namespace tolvan::bench
