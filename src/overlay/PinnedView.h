#pragma once

#include "overlay/PinnedLayout.h"

#include <QPointF>
#include <QRasterWindow>
#include <QRectF>
#include <QString>

#include <optional>

class QTimer;

namespace tolvan {

class PinnedFrame;

// The pinned frame's window: a thin frame with corner brackets around the
// area, a size label that moves the area and a close button, drawn on a
// translucent window grown 36 points around the area. It never takes the
// keyboard focus. Pointer input reaches it only on its grips (an input
// shape the frame sets); everywhere else clicks go to the window below.
class PinnedView : public QRasterWindow {
    Q_OBJECT

public:
    explicit PinnedView(PinnedFrame& owner);
    ~PinnedView() override;

    void setLayout(const PinnedLayout& layout, const QString& label);
    const PinnedLayout& layout() const { return m_layout; }
    const QString& label() const { return m_label; }

    // Blinks the area: full strength, fading over about 0.28 s. A second
    // flash restarts it.
    void flash();
    double flashLevel() const { return m_flashLevel; }
    bool dragging() const { return m_dragging; }

    // The label's font: the system font at 11.5 view points, medium.
    static QFont labelFont();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void updateCursor(const std::optional<PinnedGrip>& grip);

    PinnedFrame& m_owner;
    PinnedLayout m_layout;
    QString m_label;
    double m_flashLevel = 0;
    QTimer* m_flashTimer;
    bool m_dragging = false;
    std::optional<PinnedGrip> m_grabbed;
    QPointF m_startPointer;
    QRectF m_startRect;
};

} // namespace tolvan
