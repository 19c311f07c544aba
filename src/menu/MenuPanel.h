#pragma once

#include <QElapsedTimer>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <optional>

namespace tolvan {

class MenuBarContent;

// The frameless window that shows the menu content beside the tray icon.
// Made once and kept; closing only takes it off the screen. It behaves as a
// popup: while it is open it holds the pointer and the keyboard, a press
// outside it, Escape or losing the focus closes it, and the press that
// closes it reaches nothing else. Unlike a popup it is on the
// accessibility bus with its rows.
class MenuPanel : public QWidget {
    Q_OBJECT

public:
    static constexpr int radius = 12;
    static constexpr int screenMargin = 8; // from the sides of the usable area
    static constexpr int edgeGap = 4;      // from its top or bottom

    // Where the panel stands and which of its edges stays put while its
    // height changes.
    struct Placement {
        enum class Edge { top, bottom };
        QRect frame;
        // The pinned edge's screen y; none: the frame moves as it was set.
        std::optional<Edge> edge;
        int y = 0;
        bool operator==(const Placement&) const = default;
    };

    // Centred on `anchor`, clamped inside `available` (the screen's usable
    // area); at its top when the anchor lies in the upper half, else at its
    // bottom. With `clearOfAnchor` (the anchor is the tray icon) it also
    // keeps off the icon: a tray that reserves no room on the screen lies
    // inside the usable area, and a panel over the icon would take the next
    // click meant for the icon.
    static Placement place(QSize size, const QRect& anchor, const QRect& available, bool clearOfAnchor = false);

    explicit MenuPanel(MenuBarContent* content, QWidget* parent = nullptr);
    ~MenuPanel() override;

    MenuBarContent* content() const { return m_content; }
    const std::optional<Placement>& placement() const { return m_placement; }

    // Opens at `anchor` (the tray icon's rectangle; empty: the pointer), or
    // closes when open. A click on the anchor that just closed the panel
    // does not open it again.
    void toggle(const QRect& anchor);
    void open(const QRect& anchor);
    bool isOpen() const { return isVisible(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void follow(int height);
    // Takes the pointer and the keyboard while open and no menu of a row
    // holds them; returnInput() gives them back.
    void takeInput();
    void returnInput();
    void shape();

    MenuBarContent* m_content;
    std::optional<Placement> m_placement;
    // The last press outside that closed the panel, to tell it from a click
    // meant to open it again.
    QElapsedTimer m_closedByPress;
    QPoint m_closingPress;
};

} // namespace tolvan
