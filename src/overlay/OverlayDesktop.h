#pragma once

#include <functional>
#include <memory>

class QObject;

namespace tolvan {

class PermissionProbe;
class WindowList;

// What an overlay reads of the desktop: its windows (read once as it
// opens), a probe of whether other applications' elements may be read,
// and a question answered once the display has handled what the program
// sent so far (a frame flushed is then on the screen; false where that
// cannot be known, and never once the context is gone). The program hands
// the platform's.
struct OverlayDesktop {
    WindowList& windows;
    std::function<std::unique_ptr<PermissionProbe>()> permissionProbe;
    std::function<void(QObject* context, std::function<void(bool)> handled)> whenDisplayed;
};

} // namespace tolvan
