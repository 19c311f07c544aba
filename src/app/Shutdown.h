#pragma once

#include <QObject>

#include <functional>

namespace tolvan {

// The one way out of the program. Whatever asks it to quit (a quit signal
// through QuitSignals, the menu's Quit, a relaunch, the session manager
// ending the session) sends the application its Quit event; this catches
// that event and ends the program the same way each time: the shutdown
// steps first (what the user was writing is saved there), then each of the
// program's windows hidden once, then the event loop ends.
//
// Qt's own answer to the Quit event would close every window and start over
// while one is still visible, and give up quitting when one refuses. A
// panel that shows itself again as it hides (the island handing the notch
// to the HUD, a note that is saved as it loses the keyboard) kept that
// going for ever. No window is asked to close here, and none can hold the
// program.
class Shutdown : public QObject {
    Q_OBJECT

public:
    // `steps` run once, before any window is hidden. Installs itself on the
    // application, which must exist.
    explicit Shutdown(std::function<void()> steps, QObject* parent = nullptr);
    ~Shutdown() override;

    // Runs the shutdown; later calls do nothing. Ends the event loop with
    // status 0 when one runs.
    void request();
    bool requested() const { return m_requested; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> m_steps;
    bool m_requested = false;
};

} // namespace tolvan
