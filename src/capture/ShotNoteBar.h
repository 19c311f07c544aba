#pragma once

#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

namespace tolvan {

// The note bar that takes a note after a shot, as the capture service uses
// it; the application installs a maker, and the service makes the bar on
// first use.
class ShotNoteBar {
public:
    virtual ~ShotNoteBar() = default;

    // Opens the bar next to the area just captured (top-left global
    // coordinates). `keyName` is the trigger key's display name for the hints
    // (none: no key to mention); `onCommit` gets the saved note, never empty,
    // at most once. Ignored while an earlier bar is still finishing.
    virtual void show(const QRectF& area, const std::optional<QString>& keyName,
                      std::function<void(const QString&)> onCommit) = 0;

    // Closes the bar when it is open; with `commit` what was typed or said
    // goes to its shot, with `flush` after the last phrase is written down.
    virtual void dismiss(bool commit, bool flush) = 0;
    // The bar's window exists and is visible.
    virtual bool isShown() const = 0;
    // A tap of the trigger key while the bar is shown: the microphone on or off.
    virtual void tapped() = 0;
};

} // namespace tolvan
