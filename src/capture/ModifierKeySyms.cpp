#include "capture/ModifierKeySyms.h"

#include "platform/KeyEvent.h"

namespace tolvan::ModifierKeySyms {

QList<quint32> of(ModifierKey key)
{
    switch (key) {
    case ModifierKey::leftControl: return {KeySym::controlL};
    case ModifierKey::rightControl: return {KeySym::controlR};
    case ModifierKey::leftShift: return {KeySym::shiftL};
    case ModifierKey::rightShift: return {KeySym::shiftR};
    case ModifierKey::leftCommand: return {KeySym::superL};
    case ModifierKey::rightCommand: return {KeySym::superR};
    case ModifierKey::leftOption: return {KeySym::altL};
    case ModifierKey::rightOption: return {KeySym::altR, KeySym::isoLevel3Shift};
    case ModifierKey::fn: return {};
    }
    return {};
}

std::optional<ModifierKey> keyOf(quint32 keysym)
{
    switch (keysym) {
    case KeySym::controlL: return ModifierKey::leftControl;
    case KeySym::controlR: return ModifierKey::rightControl;
    case KeySym::shiftL: return ModifierKey::leftShift;
    case KeySym::shiftR: return ModifierKey::rightShift;
    case KeySym::superL: return ModifierKey::leftCommand;
    case KeySym::superR: return ModifierKey::rightCommand;
    case KeySym::altL: return ModifierKey::leftOption;
    case KeySym::altR:
    case KeySym::isoLevel3Shift: return ModifierKey::rightOption;
    default: return std::nullopt;
    }
}

bool isOption(ModifierKey key)
{
    return key == ModifierKey::leftOption || key == ModifierKey::rightOption;
}

} // namespace tolvan::ModifierKeySyms
