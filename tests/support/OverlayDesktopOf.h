#pragma once

#include "overlay/OverlayDesktop.h"
#include "platform/PermissionProbe.h"
#include "platform/Platform.h"

namespace tolvan::test {

// What the program hands its overlays: the loaded platform's window list
// and permission probe.
inline OverlayDesktop overlayDesktop()
{
    return {Platform::shared().windowList(), [] { return Platform::shared().permissionProbe(); }};
}

} // namespace tolvan::test
