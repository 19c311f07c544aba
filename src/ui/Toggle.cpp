#include "ui/Toggle.h"

#include <QPainter>
#include <QPainterPath>

namespace tolvan {

namespace {

constexpr int trackWidth = 36;
constexpr int trackHeight = 20;

} // namespace

Toggle::Toggle(QWidget* parent)
    : QCheckBox(parent)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize Toggle::sizeHint() const
{
    return {trackWidth + 4, trackHeight + 4};
}

QSize Toggle::minimumSizeHint() const
{
    return sizeHint();
}

bool Toggle::hitButton(const QPoint& pos) const
{
    return rect().contains(pos);
}

void Toggle::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    const QRectF track(2, (height() - trackHeight) / 2.0, trackWidth, trackHeight);
    const bool on = isChecked();
    QColor fill = on ? pal.color(QPalette::Highlight) : pal.color(QPalette::WindowText);
    if (!on)
        fill.setAlphaF(0.22f);
    if (!isEnabled())
        fill.setAlphaF(fill.alphaF() * 0.45f);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(track, trackHeight / 2.0, trackHeight / 2.0);
    // The knob, white in both themes, with a faint edge so it reads on a
    // light track too.
    const double knob = trackHeight - 4;
    const QRectF dot(on ? track.right() - 2 - knob : track.left() + 2, track.top() + 2, knob, knob);
    QColor edge(0, 0, 0, 40);
    p.setPen(QPen(edge, 0.5));
    p.setBrush(isEnabled() ? QColor(Qt::white) : QColor(235, 235, 235));
    p.drawEllipse(dot);
    if (hasFocus()) {
        QColor ring = pal.color(QPalette::Highlight);
        ring.setAlphaF(0.5f);
        p.setPen(QPen(ring, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(track.adjusted(-1.5, -1.5, 1.5, 1.5), trackHeight / 2.0 + 1.5, trackHeight / 2.0 + 1.5);
    }
}

} // namespace tolvan
