#pragma once

#include <QString>

#include <optional>

namespace tolvan {

// Where an area of a shot was taken: the application and the window under
// it. Its app and windowTitle become the same fields of the image's
// SessionEntry.
struct CaptureContext {
    std::optional<QString> app{};         // what the user calls the application
    std::optional<QString> windowTitle{}; // never empty: an empty title is absent
    double scale = 2;                     // pixels per point of the area's screen
    std::optional<QString> bundleID{};    // the application's id: desktop id, else window class
    std::optional<qint32> pid{};          // its process

    bool operator==(const CaptureContext&) const = default;
};

} // namespace tolvan
