#pragma once

#include "core/Trigger.h"
#include "platform/KeyEvent.h"

#include <QtGlobal>

#include <optional>

namespace tolvan {

// Recognises clean taps of one modifier key in a stream of key events.
//
// A tap is clean when the key was held at most maxHold and nothing else
// happened meanwhile (no other key or modifier changed). A single-tap
// trigger fires on each clean tap; a double-tap trigger fires when a clean
// tap ends less than maxGap after the previous one ended (release to
// release) and reports the first of the two as a tap. Any key down and any
// other modifier change drop a waiting first tap.
//
// Times are whole milliseconds of a monotonic clock, given with each event,
// so both limits are exact: 300 ms still is a tap, 350 ms apart no longer
// makes a pair, and a clock set by the user changes nothing.
class TriggerMachine {
public:
    static constexpr qint64 maxHold = 300; // ms, inclusive
    static constexpr qint64 maxGap = 350;  // ms, exclusive

    // What one event asks of the monitor.
    struct Effects {
        bool fire = false;
        bool otherHeld = false; // with fire: the "other" modifier was held
        bool tap = false;       // the first clean tap of a double tap
        bool escape = false;
        bool paste = false; // Ctrl+V, Shift allowed, no Super or Alt
        bool operator==(const Effects&) const = default;
    };

    explicit TriggerMachine(Trigger trigger = Trigger::doubleTap(ModifierKey::rightCommand));

    const Trigger& trigger() const { return m_trigger; }
    void setTrigger(const Trigger& trigger) { m_trigger = trigger; }

    Effects handle(const KeyEvent& event, qint64 now);

    // Forgets the key state and a waiting first tap; holdStart stays.
    void reset();

    bool isDown() const { return m_isDown; }
    qint64 holdStart() const { return m_holdStart; }
    bool otherKeyDuringHold() const { return m_otherKeyDuringHold; }
    std::optional<qint64> lastCleanTap() const { return m_lastCleanTap; }

private:
    Effects keyDown(const KeyEvent& event);
    Effects release(const KeyEvent& event, qint64 now);

    Trigger m_trigger;
    bool m_isDown = false;
    qint64 m_holdStart = 0;
    bool m_otherKeyDuringHold = false;
    std::optional<qint64> m_lastCleanTap; // release time of a tap waiting for its partner
};

} // namespace tolvan
