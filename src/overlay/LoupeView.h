#pragma once

#include "overlay/Loupe.h"

#include <QImage>
#include <QWidget>

namespace tolvan {

// The loupe over the overlay: a child of the overlay's view that every
// click passes through. It samples the frozen screen (backing pixels,
// pixelScale per view point) and draws the pixels unsmoothed, each a sharp
// 4.48 pt square, with the centre pixel framed and its coordinates below.
class LoupeView : public QWidget {
    Q_OBJECT

public:
    LoupeView(const QImage& frozen, double pixelScale, QWidget* parent);

    // Samples around `point` (view points), places the loupe inside
    // `bounds` clear of `keepClear` where it can, shows it and redraws it.
    void showAt(QPointF point, const QRectF& bounds, const QList<QRectF>& keepClear = {});
    const Loupe::Sample& current() const { return m_sample; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_frozen;
    double m_pixelScale = 1;
    Loupe::Sample m_sample;
};

} // namespace tolvan
