/*
 * Reduces the server's keyboard and modifier tables to one record per keycode (naming keysym,
 * second-level keysym, modifier flag, held KeyMod bit) plus the state masks that carry Alt, Super
 * and Num Lock. The constructor fills them in three passes: keysyms first, then the modifier rows,
 * which need those names to find the Alt, Super and Num Lock rows, then the held bits, which need
 * those rows. keycodesOf and maskOf are const and only read what the constructor left, so a new
 * mapping means a new object.
 */
#include "platform/X11Keymap.h"

#include "platform/KeyEvent.h"

namespace tolvan {
namespace {

// A character of a script other than Latin-1: legacy keysyms above 0xff
// below the ISO and function-key blocks, and the Unicode keysyms.
bool nonLatinCharacter(quint32 keysym)
{
    // Keysyms from 0xfe00 up to the Unicode block are not counted, so function and modifier
    // keysyms never count as non-Latin.
    return (keysym >= 0x100 && keysym < 0xfe00) || keysym >= 0x01000000;
}

bool latinCharacter(quint32 keysym)
{
    // Printable ASCII without the space: the only second-group symbols that may replace a
    // non-Latin name.
    return keysym > 0x20 && keysym <= 0x7e;
}

// Xlib's IsModifierKey: the Shift … Hyper block, the ISO lock and level
// keys, Mode_switch and Num_Lock.
bool modifierKeysym(quint32 keysym)
{
    return (keysym >= KeySym::shiftL && keysym <= KeySym::hyperR) || (keysym >= 0xfe01 && keysym <= 0xfe13)
        || keysym == 0xff7e || keysym == KeySym::numLock;
}

// The KeyMod bit a modifier keysym stands for by its own name.
quint8 heldBitOfKeysym(quint32 keysym)
{
    // Lock-type keysyms such as Num Lock fall to 0 here and are judged by their row in the
    // constructor instead.
    switch (keysym) {
    case KeySym::shiftL:
    case KeySym::shiftR: return KeyMod::shift;
    case KeySym::controlL:
    case KeySym::controlR: return KeyMod::control;
    case KeySym::altL:
    case KeySym::altR:
    case KeySym::metaL:
    case KeySym::metaR:
    case KeySym::isoLevel3Shift: return KeyMod::alt;
    case KeySym::superL:
    case KeySym::superR:
    case KeySym::hyperL:
    case KeySym::hyperR: return KeyMod::super;
    default: return 0;
    }
}

constexpr int shiftRow = 0;
constexpr int controlRow = 2;
constexpr int firstModRow = 3; // Mod1
constexpr int rowCount = 8;

} // namespace

X11Keymap::X11Keymap(quint8 minKeycode, int keysymsPerKeycode, const QList<quint32>& keysyms,
                     int keycodesPerModifier, const QList<quint8>& modifiers)
{
    // A zero count per keycode would divide by zero, so such a table leaves every key empty.
    if (keysymsPerKeycode > 0) {
        const qsizetype count = keysyms.size() / keysymsPerKeycode;
        // The keycode bound keeps an overlong table inside m_keys; a trailing partial row is
        // dropped by the division.
        for (qsizetype i = 0; i < count && minKeycode + i < 256; ++i) {
            const qsizetype at = i * keysymsPerKeycode;
            const quint32 level1 = keysyms[at];
            const quint32 level2 = keysymsPerKeycode > 1 ? keysyms[at + 1] : 0;
            // Entry 2 is the second group's first symbol: with a Cyrillic first layout and a Latin
            // second one, the key is named by the Latin letter.
            const quint32 group2 = keysymsPerKeycode > 2 ? keysyms[at + 2] : 0;
            quint32 name = level1 ? level1 : level2;
            if (nonLatinCharacter(name) && latinCharacter(group2))
                name = group2;
            Key& key = m_keys[minKeycode + i];
            key.keysym = name;
            key.level2 = level2;
            key.modifier = modifierKeysym(name);
        }
    }

    // The row of each keycode in the modifier mapping, and which of the rows
    // Mod1 … Mod5 carry Alt, Super and Num Lock: the masks differ between
    // keymaps, only the keysyms in a row tell.
    std::array<qint8, 256> rowOf;
    rowOf.fill(-1);
    int altRow = -1, superRow = -1, hyperRow = -1, numLockRow = -1;
    for (int row = 0; row < rowCount; ++row) {
        for (int slot = 0; slot < keycodesPerModifier; ++slot) {
            const qsizetype at = qsizetype(row) * keycodesPerModifier + slot;
            if (at >= modifiers.size())
                break;
            const quint8 keycode = modifiers[at];
            if (keycode == 0)
                continue;
            m_keys[keycode].modifier = true;
            // A keycode listed in several rows keeps its first row for the held-bit pass.
            if (rowOf[keycode] < 0)
                rowOf[keycode] = qint8(row);
            if (row < firstModRow)
                continue;
            const quint32 name = m_keys[keycode].keysym;
            // The first Mod row found wins for each keysym, so a later row with the same keysym
            // does not move the mask.
            if (altRow < 0
                && (name == KeySym::altL || name == KeySym::altR || name == KeySym::metaL
                    || name == KeySym::metaR))
                altRow = row;
            if (superRow < 0 && (name == KeySym::superL || name == KeySym::superR))
                superRow = row;
            if (hyperRow < 0 && (name == KeySym::hyperL || name == KeySym::hyperR))
                hyperRow = row;
            if (numLockRow < 0 && name == KeySym::numLock)
                numLockRow = row;
        }
    }
    if (superRow < 0)
        superRow = hyperRow;
    // Row r gives mask 1 << r: Alt on Mod1 (row 3) is 0x08, Super on Mod4 (row 6) is 0x40; no row
    // leaves 0, which maskOf treats as missing.
    m_altMask = altRow >= 0 ? quint16(1u << altRow) : 0;
    m_superMask = superRow >= 0 ? quint16(1u << superRow) : 0;
    m_numLockMask = numLockRow >= 0 ? quint16(1u << numLockRow) : 0;

    for (int keycode = 0; keycode < 256; ++keycode) {
        Key& key = m_keys[keycode];
        if (!key.modifier)
            continue;
        // The keysym's own name decides first, so a Super key placed in Alt's row still counts as
        // super.
        key.held = heldBitOfKeysym(key.keysym);
        if (key.held)
            continue;
        // Otherwise the row decides; keys in Lock or in a Mod row that is neither Alt's nor
        // Super's, such as Num Lock's, keep 0.
        const int row = rowOf[keycode];
        if (row == shiftRow)
            key.held = KeyMod::shift;
        else if (row == controlRow)
            key.held = KeyMod::control;
        else if (row >= firstModRow && row == altRow)
            key.held = KeyMod::alt;
        else if (row >= firstModRow && row == superRow)
            key.held = KeyMod::super;
    }
}

QList<quint8> X11Keymap::keycodesOf(quint32 keysym) const
{
    QList<quint8> keycodes;
    // NoSymbol would match every empty slot, so it finds no keycodes.
    if (keysym == KeySym::none)
        return keycodes;
    for (int keycode = 0; keycode < 256; ++keycode) {
        const Key& key = m_keys[keycode];
        if (key.keysym == keysym || key.level2 == keysym)
            keycodes.append(quint8(keycode));
    }
    return keycodes;
}

std::optional<quint16> X11Keymap::maskOf(quint8 keyMods) const
{
    quint16 mask = 0;
    // Shift and Control have fixed core bits; shift|alt with Alt on Mod1 gives 0x01 | 0x08 = 0x09.
    if (keyMods & KeyMod::shift)
        mask |= 0x01;
    if (keyMods & KeyMod::control)
        mask |= 0x04;
    if (keyMods & KeyMod::alt) {
        if (!m_altMask)
            return std::nullopt;
        mask |= m_altMask;
    }
    if (keyMods & KeyMod::super) {
        if (!m_superMask)
            return std::nullopt;
        mask |= m_superMask;
    }
    return mask;
}

} // namespace tolvan
