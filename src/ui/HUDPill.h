#pragma once

#include <QWidget>

#include <functional>

namespace tolvan {

// A small dark rounded panel in the pill look of Glass, floating over a
// window (the selection overlay) and carrying text or a tool strip. Clicks
// go through it to the window beneath; it draws its own content, so the
// large view does not redraw text.
class HUDPill : public QWidget {
    Q_OBJECT

public:
    // Draws the pill's content into its bounds (pill-local points).
    using Content = std::function<void(QPainter&, const QRectF&)>;

    explicit HUDPill(QWidget* parent = nullptr);

    // Shows the pill at `frame` (parent points) with the corner radius and
    // content; the geometry is touched only when it changed.
    void show(const QRect& frame, qreal radius, Content content);

    qreal radius() const { return m_radius; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_radius = 14;
    Content m_content;
};

} // namespace tolvan
