#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

class QScreen;

namespace tolvan {

// The overlay's window: frameless, covering one screen, above every other
// window. On X11 the window manager is bypassed (a managed window would
// change the active window, and window managers such as openbox take
// Alt+drag for themselves), so the panel takes the keyboard and the pointer
// with grabs of its own and gives both back when it closes.
//
// Ctrl+Z and Ctrl+1 … Ctrl+6 (Ctrl alone) are caught at the window, before
// the focused child sees them, and offered to the callbacks; a key the
// callback does not use goes on as usual.
class OverlayPanel : public QWidget {
    Q_OBJECT

public:
    explicit OverlayPanel(QWidget* parent = nullptr);
    ~OverlayPanel() override;

    // Ctrl+Z: true when the key was used.
    std::function<bool()> undoMark;
    // Ctrl+1 … Ctrl+6 as index 0–5: true when the key was used.
    std::function<bool(int)> toolKey;
    // The keyboard or the pointer stayed held by another client for the
    // whole patience; the argument says which, for the log.
    std::function<void(const QString&)> onGrabRefused;

    // Covers `screen` and takes the keyboard (and on X11 the grabs), trying
    // the grabs again for up to `grabPatienceMs` while another client holds
    // them.
    void showOn(QScreen* screen, int grabPatienceMs);
    // Makes the window and its backing store for `screen`, not shown, and
    // writes the store once: every page of it is mapped before the first
    // frame is painted into it. Nothing when the store is ready for a
    // screen of that size, or the window shows.
    void readyFor(QScreen* screen);
    // Gives every grab back and hides the window.
    void dismiss();

    // Both grabs are held (always true where the platform has none).
    bool hasGrabs() const { return m_keyboardGrabbed && m_pointerGrabbed; }

    // The routing of one key event; exposed so the rule can be checked.
    // Returns true when the event was used up.
    bool route(QEvent* event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void tryGrabs();
    void releaseGrabs();
    static bool usesGrabs();

    QTimer m_grabRetry;
    QElapsedTimer m_grabClock;
    int m_grabPatienceMs = 0;
    bool m_keyboardGrabbed = false;
    bool m_pointerGrabbed = false;
    bool m_filtering = false;
};

} // namespace tolvan
