#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QStringList>

namespace tolvan::test {

// Lines of text drawn the way a screen shows them, in DejaVu Sans Mono,
// with the rectangle of every line as drawn.
struct RenderedText {
    QImage image;
    QList<QRectF> lineRects;
    QFont font;
    QList<QPointF> origins; // baseline start of each line

    // The drawn extent of characters [start, start + length) of line `i`.
    QRectF span(qsizetype i, const QString& line, qsizetype start, qsizetype length) const
    {
        const QFontMetricsF m(font);
        const double x0 = origins[i].x() + m.horizontalAdvance(line.left(start));
        const double x1 = origins[i].x() + m.horizontalAdvance(line.left(start + length));
        return QRectF(x0, lineRects[i].top(), x1 - x0, lineRects[i].height());
    }
};

inline RenderedText renderText(const QStringList& lines, int pixelSize, bool dark, QSize size = {},
                               QPointF at = {20, 20})
{
    RenderedText out;
    out.font = QFont(QStringLiteral("DejaVu Sans Mono"));
    out.font.setPixelSize(pixelSize);
    out.font.setStyleStrategy(QFont::PreferAntialias);
    const QFontMetricsF m(out.font);
    const double lineHeight = m.height() * 1.5;
    if (size.isEmpty()) {
        double widest = 0;
        for (const QString& line : lines)
            widest = std::max(widest, m.horizontalAdvance(line));
        size = QSize(int(widest + 2 * at.x()), int(lines.size() * lineHeight + 2 * at.y()));
    }
    out.image = QImage(size, QImage::Format_RGB32);
    out.image.fill(dark ? QColor(30, 30, 30) : QColor(255, 255, 255));
    QPainter p(&out.image);
    p.setFont(out.font);
    p.setPen(dark ? QColor(220, 220, 220) : QColor(20, 20, 20));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QPointF origin(at.x(), at.y() + i * lineHeight + m.ascent());
        p.drawText(origin, lines[i]);
        out.origins.append(origin);
        out.lineRects.append(QRectF(at.x(), origin.y() - m.ascent(), m.horizontalAdvance(lines[i]), m.height()));
    }
    return out;
}

} // namespace tolvan::test
