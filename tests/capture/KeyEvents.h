#pragma once

#include "platform/KeyEvent.h"

namespace tolvan::test {

// The raw key events the trigger tests feed in, by keysym and the
// modifiers held.
inline KeyEvent down(quint32 keysym, quint8 held = 0)
{
    return {KeyEvent::Type::modifierDown, keysym, held};
}
inline KeyEvent up(quint32 keysym, quint8 held = 0)
{
    return {KeyEvent::Type::modifierUp, keysym, held};
}
inline KeyEvent key(quint32 keysym, quint8 held = 0)
{
    return {KeyEvent::Type::keyDown, keysym, held};
}

} // namespace tolvan::test
