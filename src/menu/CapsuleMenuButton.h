#pragma once

#include <QWidget>

class QMenu;

namespace tolvan {

// A small pull-down: a label (with an optional symbol) on a faint capsule;
// a click opens its menu under it without blocking.
class CapsuleMenuButton : public QWidget {
    Q_OBJECT

public:
    static constexpr int buttonHeight = 24;
    static constexpr double fillOpacity = 0.05;

    // `sidePadding`: space left and right of the label.
    CapsuleMenuButton(int sidePadding, QWidget* parent = nullptr);

    void setLabel(const QString& symbol, const QString& text);
    QString text() const { return m_text; }
    QMenu* menu() const { return m_menu; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    int m_sidePadding;
    QString m_symbol;
    QString m_text;
    QMenu* m_menu;
};

} // namespace tolvan
