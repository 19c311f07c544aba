#pragma once

#include <QRegion>
#include <QtGlobal>

#include <functional>

namespace tolvan {

// What the program's floating panels (the island, its messages, toasts) need
// of the desktop beyond what Qt gives: a pointer that passes through all of
// a panel but the parts that take clicks, and whether a compositor blends
// translucent windows. Main thread; windows are Qt's own (QWindow::winId()).
class PanelShapes {
public:
    virtual ~PanelShapes();

    // Lets only `region` (window-local device pixels) of the window take
    // pointer input; clicks anywhere else reach the window below. An empty
    // region lets every click through. False when the desktop cannot.
    virtual bool setInputRegion(quint64 window, const QRegion& region) = 0;
    // Shows only `region` (window-local device pixels) of the window; an
    // empty region shows none of it, which a toolkit's window mask cannot
    // say. False when the desktop cannot.
    virtual bool setVisibleRegion(quint64 window, const QRegion& region);
    // Whether a compositing manager runs on the default screen; without one,
    // translucent pixels show black and a panel must shape itself to what
    // it paints.
    virtual bool compositing() = 0;
    // Calls `changed` on the main thread whenever a compositing manager
    // starts or stops, so that panels cut or uncut themselves while they
    // show. False when the desktop cannot tell: then compositing() is only
    // asked afresh when a panel is shaped.
    virtual bool watchCompositing(std::function<void()> changed);
};

} // namespace tolvan
