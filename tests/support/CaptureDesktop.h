#pragma once

#include "capture/X11CaptureBackend.h"
#include "platform/Platform.h"
#include "platform/ScreenGrabber.h"

#include <memory>

namespace tolvan::test {

// What the program hands its capture backend: the loaded platform's grabber
// (or `grabber`) and its wait for the application's connection.
inline X11CaptureBackend::Desktop captureDesktop(std::shared_ptr<ScreenGrabber> grabber = {})
{
    if (!grabber)
        grabber = Platform::shared().screenGrabber();
    return {std::move(grabber), [] { return Platform::shared().syncApplicationConnection(); }};
}

} // namespace tolvan::test
