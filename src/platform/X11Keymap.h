#pragma once

#include <QList>
#include <QtGlobal>

#include <array>
#include <optional>

namespace tolvan {

// A snapshot of the X server's keyboard mapping and modifier mapping, the
// two tables the server hands out and announces changes of, reduced to what
// the key monitors and the hot key ask per keycode.
//
// Built from the tables exactly as the server sends them, so tests can make
// any keymap without a server.
class X11Keymap {
public:
    X11Keymap() = default;

    // keysyms: `keysymsPerKeycode` entries for each keycode from `minKeycode`
    // on. modifiers: the eight rows (Shift, Lock, Control, Mod1 … Mod5) of
    // `keycodesPerModifier` keycodes each, 0 for an empty slot.
    X11Keymap(quint8 minKeycode, int keysymsPerKeycode, const QList<quint32>& keysyms, int keycodesPerModifier,
              const QList<quint8>& modifiers);

    // The keysym that names the key: its first-group, first-level symbol
    // (the second level when the first is empty). When that is a letter of a
    // non-Latin script and the second group has a Latin character there, the
    // Latin one: a V key with a Cyrillic first layout is still V, as the
    // applications' own shortcuts see it.
    quint32 keysym(quint8 keycode) const { return m_keys[keycode].keysym; }

    // The key is a modifier: it is in the modifier mapping or its keysym
    // names a modifier.
    bool isModifier(quint8 keycode) const { return m_keys[keycode].modifier; }

    // The KeyMod bit the key holds down, 0 for Caps Lock, Num Lock and keys
    // that are not modifiers. Right Alt as ISO_Level3_Shift counts as Alt.
    quint8 heldBit(quint8 keycode) const { return m_keys[keycode].held; }

    // The keycodes whose first group carries `keysym` on either level.
    QList<quint8> keycodesOf(quint32 keysym) const;

    // The X modifier mask (as in a key event's state) of a set of KeyMod
    // bits; nothing when the modifier mapping lacks one of them. Lock is
    // always 0x02; Num Lock is 0 where the mapping has none.
    std::optional<quint16> maskOf(quint8 keyMods) const;
    quint16 lockMask() const { return 0x02; }
    quint16 numLockMask() const { return m_numLockMask; }

private:
    struct Key {
        quint32 keysym = 0;
        quint32 level2 = 0;
        bool modifier = false;
        quint8 held = 0;
    };

    std::array<Key, 256> m_keys{};
    quint16 m_altMask = 0;
    quint16 m_superMask = 0;
    quint16 m_numLockMask = 0;
};

} // namespace tolvan
