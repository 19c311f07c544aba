#include "capture/TriggerMachine.h"

#include "capture/ModifierKeySyms.h"

namespace tolvan {

TriggerMachine::TriggerMachine(Trigger trigger) : m_trigger(trigger) {}

void TriggerMachine::reset()
{
    m_isDown = false;
    m_otherKeyDuringHold = false;
    m_lastCleanTap.reset();
}

TriggerMachine::Effects TriggerMachine::handle(const KeyEvent& event, qint64 now)
{
    if (!event.isModifierChange())
        return keyDown(event);

    // Another modifier (left Super for a right Super trigger too) spoils a
    // hold of the trigger key and a waiting first tap. fn has no keysym, so
    // an fn trigger sees only other modifiers and never fires.
    if (ModifierKeySyms::keyOf(event.keysym) != m_trigger.key) {
        if (m_isDown)
            m_otherKeyDuringHold = true;
        m_lastCleanTap.reset();
        return {};
    }
    if (event.type == KeyEvent::Type::modifierUp)
        return release(event, now);
    // A second press while the key is down (an auto-repeat) continues the
    // same hold: restarting it would turn a long hold into a tap.
    if (!m_isDown) {
        m_isDown = true;
        m_holdStart = now;
        m_otherKeyDuringHold = false;
    }
    return {};
}

TriggerMachine::Effects TriggerMachine::release(const KeyEvent& event, qint64 now)
{
    // A release whose press was not seen (the key was held when listening
    // began) measures nothing.
    const bool pressSeen = m_isDown;
    m_isDown = false;
    if (!pressSeen || m_otherKeyDuringHold || now - m_holdStart > maxHold) {
        m_lastCleanTap.reset();
        return {};
    }

    Effects effects;
    const quint8 other = ModifierKeySyms::isOption(m_trigger.key) ? KeyMod::shift : KeyMod::alt;
    const bool otherHeld = event.held & other;
    if (!m_trigger.isDoubleTap()) {
        effects.fire = true;
        effects.otherHeld = otherHeld;
        return effects;
    }
    if (m_lastCleanTap && now - *m_lastCleanTap < maxGap) {
        m_lastCleanTap.reset();
        effects.fire = true;
        effects.otherHeld = otherHeld;
        return effects;
    }
    m_lastCleanTap = now;
    effects.tap = true;
    return effects;
}

TriggerMachine::Effects TriggerMachine::keyDown(const KeyEvent& event)
{
    if (m_isDown)
        m_otherKeyDuringHold = true;
    m_lastCleanTap.reset();

    Effects effects;
    if (event.keysym == KeySym::v) {
        const bool control = event.held & KeyMod::control;
        const bool blocked = event.held & (KeyMod::super | KeyMod::alt);
        effects.paste = control && !blocked;
    } else if (event.keysym == KeySym::escape) {
        effects.escape = true;
    }
    return effects;
}

} // namespace tolvan
