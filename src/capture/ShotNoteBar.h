#pragma once

namespace tolvan {

// The note bar that takes a note after a shot, as the capture service uses
// it; the application installs a maker, and the service makes the bar on
// first use.
class ShotNoteBar {
public:
    virtual ~ShotNoteBar() = default;

    // Closes the bar when it is open; with `commit` what was typed or said
    // goes to its shot, with `flush` after the last phrase is written down.
    virtual void dismiss(bool commit, bool flush) = 0;
    // The bar's window exists and is visible.
    virtual bool isShown() const = 0;
    // A tap of the trigger key while the bar is shown: the microphone on or off.
    virtual void tapped() = 0;
};

} // namespace tolvan
