#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QWidget>

#include <functional>

namespace tolvan {

// Lines of wrapping text, each in its own font and colour, padded; for the
// menu's notices (optionally with a busy spinner at the left) and the
// earlier-shots row. Never cut: it grows with its text.
class TextBlock : public QWidget {
    Q_OBJECT

public:
    struct Line {
        QString text;
        QFont font;
        QColor colour;
        bool operator==(const Line&) const = default;
    };

    explicit TextBlock(QWidget* parent = nullptr);

    // `colours` are read from the palette at paint time when invalid.
    void set(const QList<Line>& lines, QMargins padding, int lineSpacing, bool spinner = false);
    QList<Line> lines() const { return m_lines; }

    std::function<void()> action;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int textLeft() const;
    QRect textRect(const Line& line, int top, int width) const;

    QList<Line> m_lines;
    QMargins m_padding;
    int m_spacing = 0;
    bool m_spinner = false;
    int m_timer = 0;
    int m_phase = 0;
    bool m_pressed = false;
};

} // namespace tolvan
