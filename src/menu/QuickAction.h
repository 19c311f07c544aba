#pragma once

#include <QWidget>

#include <functional>

namespace tolvan {

// A tile of the quick-action row: a symbol over a short title. Tiles side
// by side share the row equally.
class QuickAction : public QWidget {
    Q_OBJECT

public:
    static constexpr int minimumTileHeight = 44;
    static constexpr double hoverOpacity = 0.09;
    static constexpr double restOpacity = 0.045;

    explicit QuickAction(QWidget* parent = nullptr);

    void set(const QString& symbol, const QString& title, const QString& help);

    QString title() const { return m_title; }
    bool hover() const { return m_hover; }
    // The title's pixel size after shrinking to fit (11 down to 9), and the
    // text drawn.
    int titleSize() const;
    QString titleShown() const;

    std::function<void()> action;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool hits(const QPointF& point) const;
    void setHover(bool hover);

    QString m_symbol;
    QString m_title;
    bool m_hover = false;
    bool m_pressed = false;
};

} // namespace tolvan
