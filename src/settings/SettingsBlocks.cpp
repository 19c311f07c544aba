#include "settings/SettingsBlocks.h"

#include "core/Preferences.h"
#include "settings/SettingsGlyphs.h"
#include "ui/Toggle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>

#include <cmath>

namespace tolvan::SettingsBlocks {

Toggle* storedSwitch(Preferences& prefs, Preferences::Setting setting, bool (Preferences::*read)() const,
                     void (Preferences::*write)(const bool&), std::function<void()> after)
{
    auto* box = new Toggle;
    box->setChecked((prefs.*read)());
    QObject::connect(box, &QCheckBox::toggled, box, [&prefs, write, after = std::move(after)](bool on) {
        (prefs.*write)(on);
        if (after)
            after();
    });
    prefs.onChanged(setting, box, [box, &prefs, read] {
        const QSignalBlocker quiet(box);
        box->setChecked((prefs.*read)());
    });
    return box;
}

QWidget* doneMark(const QString& text)
{
    const QColor green(52, 168, 83);
    auto* mark = new QWidget;
    auto* layout = new QHBoxLayout(mark);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* icon = new QLabel;
    const double ratio = mark->devicePixelRatioF();
    QImage glyph(int(std::ceil(14 * ratio)), int(std::ceil(14 * ratio)), QImage::Format_ARGB32_Premultiplied);
    glyph.fill(Qt::transparent);
    {
        QPainter painter(&glyph);
        painter.scale(ratio, ratio);
        SettingsGlyphs::checkCircle(painter, QRectF(0, 0, 14, 14), green);
    }
    glyph.setDevicePixelRatio(ratio);
    icon->setPixmap(QPixmap::fromImage(glyph));
    layout->addWidget(icon);
    auto* label = new QLabel(text);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, green);
    label->setPalette(palette);
    layout->addWidget(label);
    return mark;
}

void paintCard(QPainter& painter, const QWidget& widget, qreal radius, QPalette::ColorRole fill, float edgeAlpha)
{
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(widget.rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    QColor edge = widget.palette().color(QPalette::WindowText);
    edge.setAlphaF(edgeAlpha);
    painter.fillPath(shape, widget.palette().color(fill));
    painter.setPen(QPen(edge, 1));
    painter.drawPath(shape);
}

void discard(QWidget* widget)
{
    if (!widget)
        return;
    widget->hide();
    // Out of the page's children at once, but never outliving the page it
    // left: its connections may reach into that page.
    if (QWidget* page = widget->parentWidget())
        QObject::connect(page, &QObject::destroyed, widget, [widget] { delete widget; });
    widget->setParent(nullptr);
    widget->deleteLater();
}

} // namespace tolvan::SettingsBlocks
