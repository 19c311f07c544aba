#pragma once

#include <functional>
#include <memory>

namespace tolvan {

class PermissionProbe;
class WindowList;

// What an overlay reads of the desktop: its windows (read once as it
// opens) and a probe of whether other applications' elements may be read.
// The program hands the platform's.
struct OverlayDesktop {
    WindowList& windows;
    std::function<std::unique_ptr<PermissionProbe>()> permissionProbe;
};

} // namespace tolvan
