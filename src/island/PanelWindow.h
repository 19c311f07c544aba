#pragma once

#include <QRegion>
#include <optional>
#include <QWidget>

namespace tolvan {

// A floating panel of the island: borderless, override-redirect (above every
// other window and on every workspace, never managed, never activating),
// and left out of captures exactly while it is mapped.
//
// Stacking: panels of a higher level stay above those of a lower one (the
// island's at 26 over the toast's 25): each panel shown is raised and then
// every shown panel of a higher level is raised again above it.
//
// Pointer: only `inputRegion` takes clicks; everything else of the panel lets
// them through to the window below (an X input shape, set again after each
// show). Without a compositor, translucent pixels would show black, so the
// panel's visible shape follows `paintedRegion` there. The server shows a
// new shape as soon as it has it, over the pixels the panel painted last:
// a shape that narrowed before the panel's next paint would cut what that
// paint drew. So a shape widens at once and narrows only after the panel
// has painted the frame that goes with it.
class PanelWindow : public QWidget {
    Q_OBJECT

public:
    // A keyable panel may take the keyboard focus when clicked; the others
    // never do.
    explicit PanelWindow(int level, bool keyable = false);
    ~PanelWindow() override;

    int level() const { return m_level; }
    bool keyable() const { return m_keyable; }
    // Whether the panel is mapped (and excluded from captures).
    bool isMapped() const { return m_mapped; }
    quint64 windowNumber() const { return m_number; }

    void setInputRegion(const QRegion& region);
    QRegion inputRegion() const { return m_input; }
    // Where the panel paints anything; the whole panel when never set.
    void setPaintedRegion(const QRegion& region);
    // The panel's opacity as a compositor blends it. Without one a window
    // has no opacity, so a fully transparent panel shows nothing at all.
    void setOpacity(double opacity);

    // Shows the panel in front without activating anything.
    void present();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void applyInput();
    void applyPainted();
    void cut(const QRegion& region);
    void restack();

    int m_level;
    bool m_keyable;
    bool m_mapped = false;
    quint64 m_number = 0;
    QRegion m_input;
    std::optional<QRegion> m_painted;
    // The shape last handed to the server, and whether it is still wider
    // than m_painted until the next paint has gone out.
    QRegion m_cut;
    bool m_narrowing = false;
    bool m_transparent = false;
};

} // namespace tolvan
