#pragma once

#include <QRectF>
#include <QString>

namespace tolvan {

// What one capture asks for: a given rectangle (top-left global points, the
// coordinates Qt uses), areas the user chooses in the selection overlay, or
// the whole screen under the pointer.
struct CaptureRequest {
    enum class Kind { region, interactive, fullScreen };

    Kind kind = Kind::interactive;
    QRectF rect; // region only

    static CaptureRequest region(const QRectF& rect) { return {Kind::region, rect}; }
    static CaptureRequest interactive() { return {Kind::interactive, {}}; }
    static CaptureRequest fullScreen() { return {Kind::fullScreen, {}}; }

    // The request in log lines: "interactive", "fullScreen" or
    // "region(10,20,300×200)", each number cut toward zero; a value that is
    // not a finite number, or lies beyond the integer range, is written "?".
    QString logName() const;

    bool operator==(const CaptureRequest&) const = default;
};

} // namespace tolvan
