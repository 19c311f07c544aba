#include "page/PageServiceSupport.h"

#include "capture/ScreenshotService.h"
#include "core/Log.h"
#include "platform/Platform.h"
#include "platform/WindowFocus.h"
#include "platform/WindowList.h"

namespace tolvan::PageServiceSupport {

void logInfo(const QString& line)
{
    Log::write(Log::Level::info, Log::Category::capture, line);
}

void logError(const QString& line)
{
    Log::write(Log::Level::error, Log::Category::capture, line);
}

const Captured* chosenArea(const CaptureBackend::Outcome& outcome, ScreenshotService& service,
                           const QString& failedLine, const QString& cancelledLine)
{
    if (!outcome) {
        logError(failedLine + Log::errorText(outcome.error()));
        service.setLastError(outcome.error().message());
        return nullptr;
    }
    if (!*outcome || (*outcome)->regions.isEmpty()) {
        logInfo(cancelledLine);
        return nullptr;
    }
    return &**outcome;
}

void activateProcess(Platform& platform, std::optional<qint32> pid)
{
    if (!pid)
        return;
    const std::optional<QList<WindowList::Window>> windows = platform.windowList().onScreen();
    if (!windows)
        return;
    for (const WindowList::Window& window : *windows)
        if (window.pid == pid && window.normalLayer) {
            (void)platform.windowFocus()->activate(window.id);
            return;
        }
}

} // namespace tolvan::PageServiceSupport
