#pragma once

#include "overlay/OverlayDesktop.h"
#include "platform/PermissionProbe.h"
#include "platform/Platform.h"

namespace tolvan::test {

// What the program hands its overlays: the loaded platform's window list,
// permission probe and display question.
inline OverlayDesktop overlayDesktop()
{
    return {Platform::shared().windowList(), [] { return Platform::shared().permissionProbe(); },
            [](QObject* context, std::function<void(bool)> handled) {
                Platform::shared().whenApplicationConnectionHandled(context, std::move(handled));
            }};
}

} // namespace tolvan::test
