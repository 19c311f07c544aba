#pragma once

#include "capture/TriggerMachine.h"
#include "core/Trigger.h"
#include "platform/KeyEvent.h"

#include <QObject>

#include <functional>
#include <memory>

namespace tolvan {

class GlobalKeys;

// Watches the keyboard of the whole desktop for the trigger gesture of one
// modifier key; the app runs one for the screenshot key and one for the
// delete key. The trigger monitor also reports Escape, Ctrl+V and the
// first tap of a double tap, which the capture service uses.
//
// Listening never swallows, delays or changes input: the monitor only
// reads the session's key stream. It lives on the thread that starts it
// (the main thread) and every callback runs there from the event loop,
// after the key event has been handled.
class TriggerMonitor : public QObject {
    Q_OBJECT
public:
    // Milliseconds of a monotonic clock.
    using Clock = std::function<qint64()>;

    // Where the session's keyboard comes from, asked at every start (the
    // program hands the platform's, which opens a new one after a lost
    // connection).
    using KeysSource = std::function<std::shared_ptr<GlobalKeys>()>;

    explicit TriggerMonitor(KeysSource keys, QObject* parent = nullptr);
    ~TriggerMonitor() override;

    static constexpr qint64 maxHold = TriggerMachine::maxHold;
    static constexpr qint64 maxGap = TriggerMachine::maxGap;

    // Set by the owner before start().
    std::function<void()> onEscape;
    std::function<void()> onTap; // first clean tap of a double-tap trigger
    std::function<void()> onPaste;

    // Stops, then listens for `trigger`; `onFire` gets whether the other
    // modifier was held. False, with an error in the log, when the desktop
    // offers no global key events (no X connection, no XInput 2.2).
    bool start(const Trigger& trigger, std::function<void(bool otherHeld)> onFire);

    // Stops listening and forgets the key state; logs "stopped" only when
    // it was listening.
    void stop();

    bool isListening() const { return m_listener != 0; }
    const Trigger& trigger() const { return m_machine.trigger(); }
    const TriggerMachine& machine() const { return m_machine; }

    // One key event of the stream, read at the clock's current time.
    void handle(const KeyEvent& event);

    // The clock handle() reads; a steady clock unless a test sets one.
    void setClock(Clock clock) { m_clock = std::move(clock); }

private:
    void fire(bool otherHeld);
    void post(const std::function<void()>& callback);
    void connectionLost(int listener);

    KeysSource m_source;
    TriggerMachine m_machine;
    std::function<void(bool)> m_onFire;
    Clock m_clock;
    std::shared_ptr<GlobalKeys> m_keys;
    int m_listener = 0;
};

} // namespace tolvan
