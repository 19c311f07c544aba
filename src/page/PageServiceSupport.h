#pragma once

#include "capture/CaptureBackend.h"

#include <QString>

#include <optional>

namespace tolvan {
class Platform;
class ScreenshotService;
}

// What the page capture service's own files share: its log lines, the
// reading of an area the user chose and the raising of the app whose page
// is captured or reviewed.
namespace tolvan::PageServiceSupport {

void logInfo(const QString& line);
void logError(const QString& line);

// The shot of an area the user chose, or null: after a failure, which is
// logged (`failedLine` before the error) and becomes the service's last
// error, or after a cancel or an empty choice, logged as `cancelledLine`.
const Captured* chosenArea(const CaptureBackend::Outcome& outcome, ScreenshotService& service,
                           const QString& failedLine, const QString& cancelledLine);

// Brings the front-most normal window of the process forward through the
// window manager; nothing when there is no process or no such window.
void activateProcess(Platform& platform, std::optional<qint32> pid);

} // namespace tolvan::PageServiceSupport
