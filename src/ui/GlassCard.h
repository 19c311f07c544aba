#pragma once

#include <QWidget>

namespace tolvan {

// The small dark card of the toast and of the panels shown away from the
// notch, in the card look of Glass. Content goes into body(), which fills
// the card.
class GlassCard : public QWidget {
    Q_OBJECT

public:
    explicit GlassCard(double cornerRadius, QWidget* parent = nullptr);

    QWidget* body() const { return m_body; }
    double cornerRadius() const { return m_radius; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    double m_radius;
    QWidget* m_body;
};

} // namespace tolvan
