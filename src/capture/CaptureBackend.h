#pragma once

#include "capture/CaptureRequest.h"
#include "capture/Captured.h"

#include <QFuture>
#include <QString>

#include <expected>
#include <optional>

namespace tolvan {

class SelectionOverlay;

// How the capture service takes a capture: the desktop's backend in the
// program, a scripted one in tests.
class CaptureBackend {
public:
    struct Error {
        enum class Kind {
            noDisplay,  // the screen to capture is gone (or there never was one)
            grabFailed, // the display would not give its pixels
        };
        Kind kind = Kind::noDisplay;
        QString detail; // the grabber's own words, for the log

        // "noDisplay", "grabFailed requestFailed X error 8" …
        QString caseName() const;
        // One sentence for the user.
        QString message() const;
        bool operator==(const Error&) const = default;
    };

    // The capture, or none when the user chose no area.
    using Outcome = std::expected<std::optional<Captured>, Error>;

    virtual ~CaptureBackend() = default;

    // Freezes the screen and takes the areas the request asks for; main thread.
    virtual QFuture<Outcome> capture(const CaptureRequest& request, bool multiRegion) = 0;
    // The overlay of the interactive capture that is running; none otherwise.
    virtual SelectionOverlay* activeOverlay() const = 0;
};

} // namespace tolvan
