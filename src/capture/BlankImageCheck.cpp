#include "capture/BlankImageCheck.h"

#include <QPainter>

#include <atomic>

namespace tolvan::BlankImageCheck {

namespace {
std::atomic<bool> blankSeen{false};
} // namespace

bool isBlank(const QImage& image)
{
    if (image.isNull() || !image.hasAlphaChannel())
        return false;
    constexpr int side = 48;
    QImage thumb(side, side, QImage::Format_RGBA8888_Premultiplied);
    if (thumb.isNull())
        return false;
    thumb.fill(Qt::transparent);
    {
        QPainter painter(&thumb);
        if (!painter.isActive())
            return false;
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(QRect(0, 0, side, side), image);
    }
    for (int y = 0; y < side; ++y) {
        const uchar* row = thumb.constScanLine(y);
        for (int x = 0; x < side; ++x)
            if (row[x * 4 + 3] != 0)
                return false;
    }
    blankSeen.store(true);
    return true;
}

bool seen()
{
    return blankSeen.load();
}

} // namespace tolvan::BlankImageCheck
