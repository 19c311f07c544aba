#include "overlay/HUD.h"

#include "core/Brand.h"
#include "island/Notch.h"
#include "overlay/OverlayDrawing.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QRegularExpression>

namespace tolvan::HUD {

namespace {

using OverlayDrawing::white;

QString trimmed(QStringView text)
{
    qsizetype start = 0, end = text.size();
    while (start < end && (text[start] == u' ' || text[start] == u'\t'))
        ++start;
    while (end > start && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.mid(start, end - start).toString();
}

double textWidth(const QString& text, const QFont& font, const QPaintDevice* device)
{
    return QFontMetricsF(font, device).horizontalAdvance(text);
}

} // namespace

QColor systemGrey() { return QColor(142, 142, 147); }
QColor systemOrange() { return QColor(255, 149, 0); }
QColor systemRed() { return QColor(255, 69, 58); }
QColor systemBlue() { return QColor(10, 132, 255); }

QFont keyFont(const QPaintDevice* device)
{
    return OverlayDrawing::viewFont(11, QFont::DemiBold, device);
}

QFont smallFont(const QPaintDevice* device)
{
    return OverlayDrawing::viewFont(12, QFont::Normal, device);
}

Attributes attrs(const Run& run, const QFont& font, bool island, const QPaintDevice* device)
{
    switch (run.kind) {
    case Run::Kind::text: return {font, island ? Brand::text() : QColor(Qt::white)};
    case Run::Kind::dim: return {font, island ? Brand::dim() : white(0.5)};
    case Run::Kind::small: return {smallFont(device), island ? Brand::muted() : white(0.78)};
    case Run::Kind::key: return {keyFont(device), island ? Brand::text() : QColor(Qt::white)};
    case Run::Kind::mainKey: return {keyFont(device), island ? Brand::ink() : QColor(Qt::black)};
    case Run::Kind::dot:
    case Run::Kind::dots: return {font, QColor()};
    }
    return {font, QColor()};
}

namespace {
double runWidth(const Run& run, const QFont& font, const QPaintDevice* device)
{
    switch (run.kind) {
    case Run::Kind::dot: return 8;
    case Run::Kind::dots: return 18;
    case Run::Kind::key:
    case Run::Kind::mainKey: return textWidth(run.text, attrs(run, font, false, device).font, device) + 12;
    default: return textWidth(run.text, attrs(run, font, false, device).font, device);
    }
}
} // namespace

double width(const Line& line, const QFont& font, const QPaintDevice* device)
{
    if (line.isEmpty())
        return 0;
    double sum = 6.0 * double(line.size() - 1);
    for (const Run& run : line)
        sum += runWidth(run, font, device);
    return sum;
}

std::pair<qsizetype, qsizetype> tokenCount(const QString& text)
{
    static const QRegularExpression count(
        QStringLiteral("≈?\\d[\\d\\x{00A0}\\x{202F} ]*\\d(?=\\s*(ток|tok))|≈?\\d(?=\\s*(ток|tok))"));
    if (!count.isValid())
        return {-1, 0};
    const QRegularExpressionMatch match = count.match(text);
    if (!match.hasMatch())
        return {-1, 0};
    return {match.capturedStart(), match.capturedLength()};
}

void draw(QPainter& painter, const Line& line, double x, double midY, const QFont& font, bool island)
{
    const QPaintDevice* device = painter.device();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (const Run& run : line) {
        const Attributes a = attrs(run, font, island, device);
        const QFontMetricsF metrics(a.font, device);
        const double w = runWidth(run, font, device);
        const double textHeight = metrics.height();
        const QRectF textRect(x, midY - textHeight / 2, std::max(w, 0.0) + 1, textHeight);
        switch (run.kind) {
        case Run::Kind::key:
        case Run::Kind::mainKey: {
            const QRectF cap(x, midY - 9, w, 18);
            painter.setPen(Qt::NoPen);
            if (run.kind == Run::Kind::key) {
                painter.setBrush(island ? Brand::capFill() : white(0.14));
                painter.drawRoundedRect(cap, 5, 5);
                painter.setBrush(Qt::NoBrush);
                painter.setPen(QPen(island ? Brand::capEdge() : white(0.22), 1));
                painter.drawRoundedRect(cap.adjusted(0.5, 0.5, -0.5, -0.5), 4.5, 4.5);
            } else {
                painter.setBrush(island ? Brand::violet() : white(0.92));
                painter.drawRoundedRect(cap, 5, 5);
            }
            painter.setFont(a.font);
            painter.setPen(a.color);
            painter.drawText(QRectF(x + 6, midY - textHeight / 2, w - 12 + 1, textHeight),
                             Qt::AlignLeft | Qt::AlignVCenter, run.text);
            break;
        }
        case Run::Kind::dot: {
            QColor color = run.color;
            if (island && color == systemOrange())
                color = Brand::error();
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            painter.drawEllipse(QRectF(x, midY - 4, 8, 8));
            break;
        }
        case Run::Kind::dots:
            painter.setPen(Qt::NoPen);
            if (!island) {
                painter.setBrush(Notch::violet());
                for (int i = 0; i < 3; ++i)
                    painter.drawRoundedRect(QRectF(x + 7 * i, midY - 2, 4, 4), 2, 2);
            } else {
                drawVoiceBars(painter, x, midY);
            }
            break;
        case Run::Kind::text:
            painter.setFont(a.font);
            if (island) {
                // The first token count of the line stands out in violet.
                const auto [start, length] = tokenCount(run.text);
                if (start >= 0) {
                    const QString before = run.text.left(start);
                    const QString count = run.text.mid(start, length);
                    const QString after = run.text.mid(start + length);
                    double at = x;
                    painter.setPen(Brand::text());
                    painter.drawText(QRectF(at, textRect.top(), w + 1, textHeight), Qt::AlignLeft | Qt::AlignVCenter,
                                     before);
                    at += metrics.horizontalAdvance(before);
                    painter.setPen(Brand::violet());
                    painter.drawText(QRectF(at, textRect.top(), w + 1, textHeight), Qt::AlignLeft | Qt::AlignVCenter,
                                     count);
                    at += metrics.horizontalAdvance(count);
                    painter.setPen(Brand::text());
                    painter.drawText(QRectF(at, textRect.top(), w + 1, textHeight), Qt::AlignLeft | Qt::AlignVCenter,
                                     after);
                    break;
                }
            }
            painter.setPen(a.color);
            painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, run.text);
            break;
        case Run::Kind::dim:
        case Run::Kind::small:
            painter.setFont(a.font);
            painter.setPen(a.color);
            painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, run.text);
            break;
        }
        x += w + 6;
    }
    painter.restore();
}

void drawVoiceBars(QPainter& painter, double x, double midY)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(Brand::ember());
    const double heights[] = {4.5, 8, 10, 6.5, 4};
    for (int i = 0; i < 5; ++i)
        painter.drawRoundedRect(QRectF(x + 4 * i, midY - heights[i] / 2, 2, heights[i]), 1, 1);
}

Line split(const QString& text, const QString& key)
{
    const qsizetype at = key.isEmpty() ? -1 : text.indexOf(key);
    if (at < 0)
        return {Run::plain(text)};
    Line line;
    const QString before = trimmed(QStringView(text).left(at));
    const QString after = trimmed(QStringView(text).mid(at + key.size()));
    if (!before.isEmpty())
        line.append(Run::plain(before));
    line.append(Run::keyCap(key));
    if (!after.isEmpty())
        line.append(Run::plain(after));
    return line;
}

} // namespace tolvan::HUD
