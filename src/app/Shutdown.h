#pragma once

#include <QObject>

#include <functional>

namespace tolvan {

// The one way out of the program. Whatever asks it to quit (a quit signal
// through QuitSignals, the menu's Quit, a relaunch, the session manager
// ending the session) sends the application its Quit event; this catches
// that event and ends the program the same way each time: the event loop
// ends, then the shutdown steps run (what the user was writing is saved
// there), then each of the program's windows is hidden once.
//
// Qt's own answer to the Quit event closes every window, starting over while
// one is still visible, and gives up quitting when one refuses: a window
// that shows itself again as it hides keeps it closing for ever, and each
// window's own handlers (a note saved as it loses the keyboard) run in the
// middle of it. Here no window is asked to close, and none can hold the
// program.
class Shutdown : public QObject {
    Q_OBJECT

public:
    // `steps` run once, before any window is hidden. Installs itself on the
    // application, which must exist.
    explicit Shutdown(std::function<void()> steps, QObject* parent = nullptr);
    ~Shutdown() override;

    // Ends the event loop with status 0; later calls do nothing. The
    // shutdown itself runs as the application's exec() returns.
    void request();
    bool requested() const { return m_requested; }
    // The steps, then the windows hidden; once, however often it is called.
    void finish();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> m_steps;
    bool m_requested = false;
    bool m_finished = false;
};

} // namespace tolvan
