#include "ui/Symbols.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>

namespace tolvan::Symbols {

namespace {

// Names of the freedesktop icon theme with the same meaning, best first.
const QHash<QString, QStringList>& themeNames()
{
    static const QHash<QString, QStringList> names{
        {QStringLiteral("viewfinder"), {QStringLiteral("camera-photo"), QStringLiteral("applets-screenshooter")}},
        {QStringLiteral("arrow.down.doc"), {QStringLiteral("document-save"), QStringLiteral("go-down")}},
        {QStringLiteral("doc.text.magnifyingglass"), {QStringLiteral("edit-find"), QStringLiteral("system-search")}},
        {QStringLiteral("text.bubble"), {QStringLiteral("mail-message-new"), QStringLiteral("accessories-text-editor")}},
        {QStringLiteral("pin"), {QStringLiteral("window-pin"), QStringLiteral("view-pin")}},
        {QStringLiteral("pin.slash"), {QStringLiteral("window-unpin")}},
        {QStringLiteral("tray"), {QStringLiteral("mail-inbox"), QStringLiteral("mail-folder-inbox")}},
        {QStringLiteral("tray.and.arrow.up"), {QStringLiteral("mail-outbox"), QStringLiteral("mail-send")}},
        {QStringLiteral("hammer"), {QStringLiteral("applications-development")}},
        {QStringLiteral("checkmark.bubble"), {QStringLiteral("dialog-ok"), QStringLiteral("emblem-default")}},
        {QStringLiteral("gearshape"), {QStringLiteral("preferences-system"), QStringLiteral("emblem-system")}},
        {QStringLiteral("folder"), {QStringLiteral("folder")}},
        {QStringLiteral("chevron.down"), {QStringLiteral("go-down")}},
        {QStringLiteral("chevron.up"), {QStringLiteral("go-up")}},
        {QStringLiteral("person.crop.circle"), {QStringLiteral("avatar-default"), QStringLiteral("user-info")}},
        {QStringLiteral("slider.horizontal.3"), {QStringLiteral("preferences-other")}},
        {QStringLiteral("terminal"), {QStringLiteral("utilities-terminal")}},
        {QStringLiteral("keyboard"), {QStringLiteral("input-keyboard"), QStringLiteral("preferences-desktop-keyboard")}},
        {QStringLiteral("mic"), {QStringLiteral("audio-input-microphone")}},
        {QStringLiteral("rectangle.topthird.inset.filled"), {}},
        {QStringLiteral("person.2"), {QStringLiteral("system-users"), QStringLiteral("people")}},
        {QStringLiteral("hand.raised"), {QStringLiteral("preferences-system-privacy"), QStringLiteral("security-high")}},
        {QStringLiteral("chart.bar"), {QStringLiteral("office-chart-bar"), QStringLiteral("utilities-system-monitor")}},
        {QStringLiteral("info.circle"), {QStringLiteral("help-about"), QStringLiteral("dialog-information")}},
    };
    return names;
}

// A simple outline glyph of the symbol's idea, drawn in a 16 × 16 box.
void drawGlyph(QPainter& p, const QString& name)
{
    QPen pen(Qt::black, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    if (name == u"viewfinder") {
        for (const QPointF c : {QPointF(2, 2), QPointF(14, 2), QPointF(2, 14), QPointF(14, 14)}) {
            const double dx = c.x() < 8 ? 4 : -4, dy = c.y() < 8 ? 4 : -4;
            p.drawPolyline(QPolygonF{QPointF(c.x() + dx, c.y()), c, QPointF(c.x(), c.y() + dy)});
        }
        p.drawEllipse(QPointF(8, 8), 1.5, 1.5);
    } else if (name == u"arrow.down.doc" || name == u"doc.text.magnifyingglass") {
        p.drawRoundedRect(QRectF(3, 1.5, 10, 13), 1.5, 1.5);
        if (name == u"arrow.down.doc") {
            p.drawLine(QPointF(8, 4.5), QPointF(8, 11));
            p.drawPolyline(QPolygonF{QPointF(5.5, 8.5), QPointF(8, 11), QPointF(10.5, 8.5)});
        } else {
            p.drawEllipse(QPointF(7.5, 7.5), 2.5, 2.5);
            p.drawLine(QPointF(9.3, 9.3), QPointF(11.5, 11.5));
        }
    } else if (name == u"text.bubble" || name == u"checkmark.bubble") {
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(1.5, 2, 13, 9.5), 3, 3);
        p.drawPath(bubble);
        p.drawPolyline(QPolygonF{QPointF(4.5, 11.5), QPointF(4, 14.5), QPointF(7.5, 11.5)});
        if (name == u"text.bubble") {
            p.drawLine(QPointF(4.5, 5.5), QPointF(11.5, 5.5));
            p.drawLine(QPointF(4.5, 8), QPointF(9.5, 8));
        } else {
            p.drawPolyline(QPolygonF{QPointF(5, 6.8), QPointF(7, 8.8), QPointF(11, 4.8)});
        }
    } else if (name == u"pin" || name == u"pin.slash") {
        p.drawEllipse(QPointF(8, 5), 3.5, 3.5);
        p.drawLine(QPointF(8, 8.5), QPointF(8, 15));
        if (name == u"pin.slash")
            p.drawLine(QPointF(2, 2), QPointF(14, 14));
    } else if (name == u"tray" || name == u"tray.and.arrow.up") {
        p.drawPolyline(QPolygonF{QPointF(1.5, 9), QPointF(5, 9), QPointF(6, 11), QPointF(10, 11), QPointF(11, 9),
                                 QPointF(14.5, 9), QPointF(14.5, 14), QPointF(1.5, 14), QPointF(1.5, 9)});
        if (name == u"tray") {
            p.drawPolyline(QPolygonF{QPointF(1.5, 9), QPointF(3.5, 3), QPointF(12.5, 3), QPointF(14.5, 9)});
        } else {
            p.drawLine(QPointF(8, 1.5), QPointF(8, 8));
            p.drawPolyline(QPolygonF{QPointF(5.5, 4), QPointF(8, 1.5), QPointF(10.5, 4)});
        }
    } else if (name == u"hammer") {
        p.drawRect(QRectF(2, 2.5, 9, 4));
        p.drawLine(QPointF(7, 6.5), QPointF(7, 15));
    } else if (name == u"gearshape") {
        p.drawEllipse(QPointF(8, 8), 4.5, 4.5);
        p.drawEllipse(QPointF(8, 8), 1.8, 1.8);
        for (int i = 0; i < 8; ++i) {
            const double a = i * M_PI / 4;
            p.drawLine(QPointF(8 + 4.5 * std::cos(a), 8 + 4.5 * std::sin(a)),
                       QPointF(8 + 6.8 * std::cos(a), 8 + 6.8 * std::sin(a)));
        }
    } else if (name == u"folder") {
        p.drawPolyline(QPolygonF{QPointF(1.5, 13.5), QPointF(1.5, 3), QPointF(6, 3), QPointF(7.5, 5),
                                 QPointF(14.5, 5), QPointF(14.5, 13.5), QPointF(1.5, 13.5)});
    } else if (name == u"chevron.down" || name == u"chevron.up") {
        pen.setWidthF(2);
        p.setPen(pen);
        if (name == u"chevron.down")
            p.drawPolyline(QPolygonF{QPointF(3, 5.5), QPointF(8, 10.5), QPointF(13, 5.5)});
        else
            p.drawPolyline(QPolygonF{QPointF(3, 10.5), QPointF(8, 5.5), QPointF(13, 10.5)});
    } else if (name == u"person.crop.circle") {
        p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
        p.drawEllipse(QPointF(8, 6.5), 2.3, 2.3);
        QPainterPath shoulders;
        shoulders.moveTo(3.8, 12.8);
        shoulders.cubicTo(5, 10.2, 11, 10.2, 12.2, 12.8);
        p.drawPath(shoulders);
    } else if (name == u"slider.horizontal.3") {
        const double rows[] = {4, 8, 12};
        const double knobs[] = {10.5, 5, 9};
        for (int i = 0; i < 3; ++i) {
            p.drawLine(QPointF(1.5, rows[i]), QPointF(14.5, rows[i]));
            p.save();
            p.setBrush(Qt::black);
            p.drawEllipse(QPointF(knobs[i], rows[i]), 1.8, 1.8);
            p.restore();
        }
    } else if (name == u"terminal") {
        p.drawRoundedRect(QRectF(1.5, 2.5, 13, 11), 2, 2);
        p.drawPolyline(QPolygonF{QPointF(4.5, 6), QPointF(6.5, 8), QPointF(4.5, 10)});
        p.drawLine(QPointF(8, 10.5), QPointF(11.5, 10.5));
    } else if (name == u"keyboard") {
        p.drawRoundedRect(QRectF(1, 4, 14, 8.5), 1.5, 1.5);
        for (double x : {4.0, 6.7, 9.3, 12.0})
            p.drawPoint(QPointF(x, 6.8));
        p.drawLine(QPointF(5, 9.8), QPointF(11, 9.8));
    } else if (name == u"mic" || name == u"mic.fill") {
        if (name == u"mic.fill")
            p.setBrush(Qt::black);
        p.drawRoundedRect(QRectF(5.5, 1.5, 5, 8.5), 2.5, 2.5);
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(3, 4.5, 10, 8), 180 * 16, 180 * 16);
        p.drawLine(QPointF(8, 12.5), QPointF(8, 15));
    } else if (name == u"stop.fill") {
        p.setBrush(Qt::black);
        p.drawRoundedRect(QRectF(3, 3, 10, 10), 2, 2);
    } else if (name == u"rectangle.topthird.inset.filled") {
        p.drawRoundedRect(QRectF(1.5, 2.5, 13, 11), 2, 2);
        p.save();
        p.setBrush(Qt::black);
        p.drawRoundedRect(QRectF(4.5, 4.5, 7, 2.5), 1.2, 1.2);
        p.restore();
    } else if (name == u"person.2") {
        p.drawEllipse(QPointF(6, 5.5), 2.3, 2.3);
        p.drawArc(QRectF(1.5, 9, 9, 9), 0, 180 * 16);
        p.drawEllipse(QPointF(11.3, 4.8), 1.9, 1.9);
        p.drawArc(QRectF(9, 8.2, 6.5, 7), 20 * 16, 140 * 16);
    } else if (name == u"hand.raised") {
        QPainterPath hand;
        hand.moveTo(4, 9);
        for (const double x : {4.0, 6.5, 9.0, 11.5}) {
            hand.lineTo(x, x == 4.0 ? 4.5 : 3);
            hand.lineTo(x + 1.6, x == 4.0 ? 4.5 : 3);
            hand.lineTo(x + 1.6, 8);
        }
        hand.lineTo(13.1, 10.5);
        hand.cubicTo(13.1, 13.5, 10.5, 15, 8.5, 15);
        hand.cubicTo(6, 15, 4, 13, 3, 10.5);
        hand.lineTo(1.8, 7.8);
        p.drawPath(hand);
    } else if (name == u"chart.bar") {
        p.drawRect(QRectF(2, 9, 3, 5));
        p.drawRect(QRectF(6.5, 5, 3, 9));
        p.drawRect(QRectF(11, 2, 3, 12));
    } else if (name == u"info.circle") {
        p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
        p.drawLine(QPointF(8, 7), QPointF(8, 11.5));
        p.save();
        p.setBrush(Qt::black);
        p.drawEllipse(QPointF(8, 4.7), 0.8, 0.8);
        p.restore();
    } else if (name == u"questionmark.circle") {
        p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
        QPainterPath hook;
        hook.moveTo(5.8, 6.2);
        hook.cubicTo(5.8, 3.6, 10.2, 3.6, 10.2, 6.2);
        hook.cubicTo(10.2, 7.8, 8, 8, 8, 9.8);
        p.drawPath(hook);
        p.save();
        p.setBrush(Qt::black);
        p.drawEllipse(QPointF(8, 12), 0.8, 0.8);
        p.restore();
    } else if (name == u"arrow.clockwise") {
        // Three quarters of a circle, the arrow head at its open end.
        p.drawArc(QRectF(2.5, 2.5, 11, 11), 60 * 16, -300 * 16);
        p.drawPolyline(QPolygonF{QPointF(7.8, 1.2), QPointF(10.9, 3.2), QPointF(8.6, 6)});
    } else if (name == u"waveform") {
        const double heights[] = {3, 7, 11, 6, 9, 4};
        for (int i = 0; i < 6; ++i) {
            const double x = 2.5 + i * 2.2;
            p.drawLine(QPointF(x, 8 - heights[i] / 2), QPointF(x, 8 + heights[i] / 2));
        }
    } else if (name == u"text.viewfinder") {
        for (const QPointF c : {QPointF(1.5, 1.5), QPointF(14.5, 1.5), QPointF(1.5, 14.5), QPointF(14.5, 14.5)}) {
            const double dx = c.x() < 8 ? 3.5 : -3.5, dy = c.y() < 8 ? 3.5 : -3.5;
            p.drawPolyline(QPolygonF{QPointF(c.x() + dx, c.y()), c, QPointF(c.x(), c.y() + dy)});
        }
        p.drawLine(QPointF(5, 5.8), QPointF(11, 5.8));
        p.drawLine(QPointF(5, 8.2), QPointF(11, 8.2));
        p.drawLine(QPointF(5, 10.6), QPointF(9, 10.6));
    } else if (name == u"lock.shield") {
        QPainterPath shield;
        shield.moveTo(8, 1.2);
        shield.lineTo(14, 3.4);
        shield.cubicTo(14, 9.5, 11.5, 13, 8, 15);
        shield.cubicTo(4.5, 13, 2, 9.5, 2, 3.4);
        shield.closeSubpath();
        p.drawPath(shield);
        p.drawRoundedRect(QRectF(5.6, 7.4, 4.8, 3.8), 0.8, 0.8);
        p.drawArc(QRectF(6.4, 5, 3.2, 4.4), 0, 180 * 16);
    } else if (name == u"trash") {
        p.drawLine(QPointF(2.5, 4), QPointF(13.5, 4));
        p.drawPolyline(QPolygonF{QPointF(6, 4), QPointF(6.5, 2), QPointF(9.5, 2), QPointF(10, 4)});
        p.drawPolyline(QPolygonF{QPointF(4, 4), QPointF(4.8, 14.5), QPointF(11.2, 14.5), QPointF(12, 4)});
        p.drawLine(QPointF(6.8, 6.5), QPointF(7, 12));
        p.drawLine(QPointF(9.2, 6.5), QPointF(9, 12));
    } else if (name == u"xmark.circle") {
        p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
        p.drawLine(QPointF(5.6, 5.6), QPointF(10.4, 10.4));
        p.drawLine(QPointF(10.4, 5.6), QPointF(5.6, 10.4));
    } else if (name == u"exclamationmark.circle") {
        p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
        p.drawLine(QPointF(8, 4.5), QPointF(8, 9));
        p.setBrush(Qt::black);
        p.drawEllipse(QPointF(8, 11.4), 0.6, 0.6);
    } else if (name == u"arrow.up.left.and.arrow.down.right") {
        // Two arrows pointing away from the middle: open at full size.
        p.drawLine(QPointF(3, 3), QPointF(7, 7));
        p.drawPolyline(QPolygonF{QPointF(3, 7.5), QPointF(3, 3), QPointF(7.5, 3)});
        p.drawLine(QPointF(13, 13), QPointF(9, 9));
        p.drawPolyline(QPolygonF{QPointF(13, 8.5), QPointF(13, 13), QPointF(8.5, 13)});
    } else if (name == u"checkmark.seal.fill") {
        // A scalloped seal, filled, with the tick cut out of it.
        QPainterPath seal;
        for (int i = 0; i < 24; ++i) {
            const double angle = i * M_PI / 12;
            const double radius = i % 2 == 0 ? 7 : 5.9;
            const QPointF at(8 + radius * std::cos(angle), 8 + radius * std::sin(angle));
            i == 0 ? seal.moveTo(at) : seal.lineTo(at);
        }
        seal.closeSubpath();
        p.setBrush(Qt::black);
        p.drawPath(seal);
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.setPen(QPen(Qt::black, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF{QPointF(5, 8.2), QPointF(7.2, 10.4), QPointF(11, 5.8)});
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    } else if (name == u"exclamationmark.triangle.fill") {
        QPainterPath triangle;
        triangle.moveTo(8, 1.5);
        triangle.lineTo(15, 14.5);
        triangle.lineTo(1, 14.5);
        triangle.closeSubpath();
        p.setBrush(Qt::black);
        p.drawPath(triangle);
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.setPen(QPen(Qt::black, 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(8, 6), QPointF(8, 9.8));
        p.drawPoint(QPointF(8, 12.3));
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    } else if (name == u"globe") {
        p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
        p.drawEllipse(QPointF(8, 8), 2.8, 6.5);
        p.drawLine(QPointF(1.5, 8), QPointF(14.5, 8));
        p.drawLine(QPointF(2.6, 4.6), QPointF(13.4, 4.6));
        p.drawLine(QPointF(2.6, 11.4), QPointF(13.4, 11.4));
    } else if (name == u"arrow.uturn.backward") {
        // Back along a U: the head at the top left.
        QPainterPath turn;
        turn.moveTo(3.5, 5.5);
        turn.lineTo(10, 5.5);
        turn.cubicTo(15, 5.5, 15, 13, 10, 13);
        turn.lineTo(6, 13);
        p.drawPath(turn);
        p.drawPolyline(QPolygonF{QPointF(6.5, 2.5), QPointF(3.5, 5.5), QPointF(6.5, 8.5)});
    } else {
        // A symbol without a drawing of its own: a dot, so nothing is blank.
        p.setBrush(Qt::black);
        p.drawEllipse(QPointF(8, 8), 3, 3);
    }
}

} // namespace

QImage glyph(const QString& name, double points, const QColor& colour, double ratio)
{
    const int side = std::max(1, int(std::ceil(points * ratio)));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(side / 16.0, side / 16.0);
        drawGlyph(p, name);
        // The shape in one colour.
        p.resetTransform();
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(image.rect(), colour);
    }
    image.setDevicePixelRatio(ratio);
    return image;
}

QIcon icon(const QString& name)
{
    for (const QString& theme : themeNames().value(name))
        if (QIcon::hasThemeIcon(theme))
            return QIcon::fromTheme(theme);
    QIcon drawn;
    for (int size : {16, 32, 64})
        drawn.addPixmap(QPixmap::fromImage(glyph(name, size, Qt::black)));
    return drawn;
}

} // namespace tolvan::Symbols
