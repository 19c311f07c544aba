#pragma once

#include <QList>
#include <QRect>
#include <QRegion>
#include <QSet>

#include <optional>
#include <vector>

struct xcb_connection_t;

namespace tolvan {

// The windows of other programs whose contents the display keeps for
// X11ScreenGrabber. Without a compositing manager the display holds no
// picture of what a window covers: when a window of the program over them
// goes, the windows below repaint what it exposed when their programs get
// to it, a moment or seconds later. Kept here (automatic redirection of the
// Composite extension), a window draws into a picture of its own, which the
// display shows at once, before it answers the next request for the
// screen's pixels; nothing changes on the screen. A window is kept only
// from a moment none of the program's windows lay over it: the display
// starts the kept picture from what the screen shows, which would otherwise
// hold the program's pixels until the window's program repaints. Only a
// window that shows in the area is kept: one that other windows hide there
// (the rest of a stack of maximized windows) gives none of the screen's
// pixels, and each kept window costs the display a picture as large as the
// window. Works on the grabber's connection, under its lock.
class X11KeptContents {
public:
    // A connection made afresh: what the last one kept went with it.
    void reset(xcb_connection_t* c, quint32 root, int screenNumber);

    // Whether, once the windows `leftOut` (and the window manager's frames
    // around them) go, the display itself shows what lies below them in
    // `rect` (device pixels) before it handles the next request: the
    // desktop's background where no window lies, and windows kept here.
    // Windows stacked above every one of them stay as they are, and a window
    // that others left in place hide there shows nothing. False under a
    // compositing manager (it repaints the screen itself, later), or when
    // the display cannot tell.
    bool showsAtOnce(const QRect& rect, const QSet<quint64>& leftOut);
    // Keeps the windows that show (in part) in `rect`, `own` and the frames
    // around them aside (they go at a freeze, so they hide nothing), except
    // those a shown one of them lies over now.
    void keepBelow(const QRect& rect, const QSet<quint64>& own);
    // Lets go of the kept windows that lie in none of `rects`.
    void keepOnlyBelow(const QList<QRect>& rects);
    // The root's children that hold `windows`: each window itself where it
    // is one, else the frame a window manager put around it. Windows that
    // are gone are left out.
    QSet<quint64> topLevelsOf(const QSet<quint64>& windows);
    // Whether none of `windows` is viewable now (a window that is gone is
    // not); false when the display did not answer.
    bool noneViewable(const QSet<quint64>& windows);
    // The windows kept now.
    QSet<quint32> kept() const { return m_kept; }

private:
    struct TopWindow {
        quint32 id = 0;
        QRect outer;        // border included, root coordinates
        bool shows = false; // mapped, viewable and drawn (not input-only)
        // Hides all that lies below it within `outer`: not shaped.
        bool covers = false;
    };
    // Of each window, the part of `rect` in which it shows: what windows
    // above it hide is taken away, those of `away` aside (they go, or
    // hide nothing). Empty for a window that does not show.
    static std::vector<QRegion> shownParts(const std::vector<TopWindow>& windows, const QRect& rect,
                                           const QSet<quint64>& away);
    // The root's children, bottom to top, and whether a compositing manager
    // runs; none when the display did not answer.
    std::optional<std::vector<TopWindow>> topWindows(bool& compositing);
    // Forgets the kept windows that are no longer the root's children.
    void forgetGone(const std::vector<TopWindow>& windows);
    void letGo(quint32 window);

    xcb_connection_t* m_c = nullptr;
    quint32 m_root = 0;
    quint32 m_managerSelection = 0; // _NET_WM_CM_S<screen>
    bool m_composite = false;
    bool m_shape = false; // the display tells which windows are shaped
    QSet<quint32> m_kept;
};

} // namespace tolvan
