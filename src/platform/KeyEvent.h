#pragma once

#include <QtGlobal>

namespace tolvan {

// The modifiers a key event reports as held, one bit per kind; left and
// right keys of a pair share their bit.
namespace KeyMod {
inline constexpr quint8 shift = 0x1;
inline constexpr quint8 control = 0x2;
inline constexpr quint8 alt = 0x4;
inline constexpr quint8 super = 0x8;
} // namespace KeyMod

// The keysyms the program itself asks about. Keysyms are the key names of
// the keyboard mapping on X11 and of xkbcommon alike.
namespace KeySym {
inline constexpr quint32 none = 0;
inline constexpr quint32 n = 0x006e;
inline constexpr quint32 v = 0x0076;
inline constexpr quint32 escape = 0xff1b;
inline constexpr quint32 shiftL = 0xffe1;
inline constexpr quint32 shiftR = 0xffe2;
inline constexpr quint32 controlL = 0xffe3;
inline constexpr quint32 controlR = 0xffe4;
inline constexpr quint32 capsLock = 0xffe5;
inline constexpr quint32 metaL = 0xffe7;
inline constexpr quint32 metaR = 0xffe8;
inline constexpr quint32 altL = 0xffe9;
inline constexpr quint32 altR = 0xffea;
inline constexpr quint32 superL = 0xffeb;
inline constexpr quint32 superR = 0xffec;
inline constexpr quint32 hyperL = 0xffed;
inline constexpr quint32 hyperR = 0xffee;
inline constexpr quint32 isoLevel3Shift = 0xfe03;
inline constexpr quint32 numLock = 0xff7f;
} // namespace KeySym

// One global key event as the key monitors see it, whatever read it.
//
// A modifier key going down or up is a modifier change; any other key
// gives a key down per press (repeats included) and nothing on release.
// `held` are the modifiers down after this event, tracked from the key
// stream itself.
struct KeyEvent {
    enum class Type : quint8 { modifierDown, modifierUp, keyDown };

    Type type = Type::keyDown;
    quint32 keysym = KeySym::none; // the key's name in the current keymap
    quint8 held = 0;               // KeyMod bits

    bool isModifierChange() const { return type != Type::keyDown; }

    bool operator==(const KeyEvent&) const = default;
};

} // namespace tolvan
