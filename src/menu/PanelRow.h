#pragma once

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvan {

// A one-line clickable row: the title, an optional shortcut text at the
// right, a faint highlight while the pointer is over it.
class PanelRow : public QWidget {
    Q_OBJECT

public:
    static constexpr int rowHeight = 28;
    static constexpr double hoverOpacity = 0.07;

    explicit PanelRow(QWidget* parent = nullptr);

    // `shortcut` empty shows nothing at the right.
    void set(const QString& title, const QString& shortcut = {});
    // Draws the title in this colour instead of the primary one.
    void setTitleColour(std::optional<QColor> colour);
    // Shows a chevron at the right (a row that opens a menu).
    void setChevron(bool chevron);

    QString title() const { return m_title; }
    QString shortcut() const { return m_shortcut; }
    bool hover() const { return m_hover; }

    std::function<void()> action;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setHover(bool hover);

    QString m_title;
    QString m_shortcut;
    std::optional<QColor> m_titleColour;
    bool m_chevron = false;
    bool m_hover = false;
    bool m_pressed = false;
};

} // namespace tolvan
