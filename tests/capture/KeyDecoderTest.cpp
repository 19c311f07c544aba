// The keymap and the raw-event decoder of the X11 key source: pure code on
// tables shaped as the server sends them.
#include "platform/X11Keymap.h"
#include "platform/X11RawKeyDecoder.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

using namespace tolvan;

namespace {

constexpr quint32 cyrillicEm = 0x6cd; // the letter on the V key of a Russian layout

// A keymap as an X server with a pc105 "us" layout has it, reduced to the
// keys that matter here: keycode → its first keysyms (group 1 level 1 and
// 2, group 2 level 1 and 2), and the modifier rows Shift … Mod5.
struct Tables {
    std::map<quint8, std::vector<quint32>> keys{
        {9, {KeySym::escape}},
        {37, {KeySym::controlL}},
        {50, {KeySym::shiftL}},
        {55, {KeySym::v, 0x56}},
        {57, {KeySym::n, 0x4e}},
        {62, {KeySym::shiftR}},
        {64, {KeySym::altL, KeySym::metaL}},
        {66, {KeySym::capsLock}},
        {77, {KeySym::numLock}},
        {92, {KeySym::isoLevel3Shift}},
        {105, {KeySym::controlR}},
        {108, {KeySym::altR, KeySym::metaR}},
        {133, {KeySym::superL}},
        {134, {KeySym::superR}},
        {204, {0, KeySym::altL}},
        {206, {0, KeySym::superL}},
    };
    std::vector<std::vector<quint8>> rows{{50, 62}, {66}, {37, 105}, {64, 108, 204}, {77}, {}, {133, 134, 206}, {92}};

    X11Keymap keymap() const
    {
        const int perKeycode = 4;
        QList<quint32> keysyms;
        for (int keycode = 8; keycode < 256; ++keycode) {
            std::vector<quint32> syms;
            if (auto it = keys.find(quint8(keycode)); it != keys.end())
                syms = it->second;
            syms.resize(perKeycode, 0);
            for (const quint32 s : syms)
                keysyms.append(s);
        }
        size_t width = 0;
        for (const auto& row : rows)
            width = std::max(width, row.size());
        QList<quint8> modifiers;
        for (const auto& row : rows)
            for (size_t i = 0; i < width; ++i)
                modifiers.append(i < row.size() ? row[i] : 0);
        return X11Keymap(8, perKeycode, keysyms, int(width), modifiers);
    }
};

} // namespace

TEST(X11Keymap, NamesKeysAndTheirModifiers)
{
    const X11Keymap keymap = Tables().keymap();
    struct Case {
        quint8 keycode;
        quint32 keysym;
        bool modifier;
        quint8 held;
    };
    const Case cases[] = {
        {134, KeySym::superR, true, KeyMod::super},   {133, KeySym::superL, true, KeyMod::super},
        {64, KeySym::altL, true, KeyMod::alt},        {108, KeySym::altR, true, KeyMod::alt},
        {92, KeySym::isoLevel3Shift, true, KeyMod::alt}, {105, KeySym::controlR, true, KeyMod::control},
        {62, KeySym::shiftR, true, KeyMod::shift},    {66, KeySym::capsLock, true, 0},
        {77, KeySym::numLock, true, 0},               {204, KeySym::altL, true, KeyMod::alt},
        {55, KeySym::v, false, 0},                    {9, KeySym::escape, false, 0},
        {200, KeySym::none, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.keycode));
        EXPECT_EQ(keymap.keysym(c.keycode), c.keysym);
        EXPECT_EQ(keymap.isModifier(c.keycode), c.modifier);
        EXPECT_EQ(keymap.heldBit(c.keycode), c.held);
    }
    EXPECT_EQ(keymap.keycodesOf(KeySym::n), QList<quint8>{57});
    EXPECT_EQ(keymap.keycodesOf(KeySym::superL), (QList<quint8>{133, 206}));
    EXPECT_EQ(keymap.maskOf(KeyMod::super | KeyMod::alt), quint16(0x40 | 0x08));
    EXPECT_EQ(keymap.maskOf(KeyMod::control | KeyMod::super), quint16(0x40 | 0x04));
    EXPECT_EQ(keymap.numLockMask(), 0x10);
    EXPECT_EQ(keymap.lockMask(), 0x02);
}

TEST(X11Keymap, ModifierBitsFollowTheRowsThatHoldTheKeys)
{
    Tables tables;
    // Super on Mod3, Alt on Mod4, no Num Lock in the mapping.
    tables.rows = {{50, 62}, {66}, {37, 105}, {}, {}, {133, 134}, {64, 108}, {92}};
    const X11Keymap moved = tables.keymap();
    EXPECT_EQ(moved.maskOf(KeyMod::super), quint16(0x20));
    EXPECT_EQ(moved.maskOf(KeyMod::alt), quint16(0x40));
    EXPECT_EQ(moved.numLockMask(), 0);

    tables.rows = {{50, 62}, {66}, {37, 105}, {64, 108}, {77}, {}, {}, {92}};
    tables.keys.erase(133);
    tables.keys.erase(134);
    tables.keys.erase(206);
    const X11Keymap noSuper = tables.keymap();
    EXPECT_EQ(noSuper.maskOf(KeyMod::super | KeyMod::alt), std::nullopt);
    EXPECT_EQ(noSuper.maskOf(KeyMod::alt), quint16(0x08));
}

TEST(X11Keymap, AKeyOfANonLatinFirstLayoutIsNamedByItsLatinLetter)
{
    Tables tables;
    tables.keys[55] = {cyrillicEm, 0x6ed, KeySym::v, 0x56};
    tables.keys[57] = {0x6d4, 0x6f4, KeySym::n, 0x4e}; // Cyrillic te
    const X11Keymap keymap = tables.keymap();
    EXPECT_EQ(keymap.keysym(55), KeySym::v);
    EXPECT_EQ(keymap.keycodesOf(KeySym::n), QList<quint8>{57});
}

TEST(X11RawKeyDecoder, TracksHeldModifiersFromTheStream)
{
    X11RawKeyDecoder decoder(131);
    decoder.setKeymap(Tables().keymap());
    using T = KeyEvent::Type;
    struct Step {
        quint8 keycode;
        bool press;
        std::optional<KeyEvent> expected;
    };
    const Step steps[] = {
        {37, true, KeyEvent{T::modifierDown, KeySym::controlL, KeyMod::control}},
        {37, true, std::nullopt}, // a repeat changes nothing
        {55, true, KeyEvent{T::keyDown, KeySym::v, KeyMod::control}},
        {55, true, KeyEvent{T::keyDown, KeySym::v, KeyMod::control}}, // key repeats do count
        {55, false, std::nullopt},
        {105, false, KeyEvent{T::modifierUp, KeySym::controlR, KeyMod::control}}, // press never seen
        {92, true, KeyEvent{T::modifierDown, KeySym::isoLevel3Shift, KeyMod::control | KeyMod::alt}},
        {37, false, KeyEvent{T::modifierUp, KeySym::controlL, KeyMod::alt}},
        {66, true, KeyEvent{T::modifierDown, KeySym::capsLock, KeyMod::alt}},
        {92, false, KeyEvent{T::modifierUp, KeySym::isoLevel3Shift, 0}},
    };
    int i = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(i++);
        const QByteArray bytes = X11RawKeyDecoder::rawKeyEvent(131, step.keycode, step.press);
        EXPECT_EQ(decoder.decode(bytes.constData()), step.expected);
    }
}

TEST(X11RawKeyDecoder, IgnoresOtherEventsAndOtherExtensions)
{
    X11RawKeyDecoder decoder(131);
    decoder.setKeymap(Tables().keymap());
    EXPECT_EQ(decoder.decode(X11RawKeyDecoder::rawKeyEvent(140, 134, true).constData()), std::nullopt);
    QByteArray core(32, '\0');
    core[0] = 2; // a core KeyPress
    core[1] = char(134);
    EXPECT_EQ(decoder.decode(core.constData()), std::nullopt);
    X11RawKeyDecoder withoutXInput(0);
    withoutXInput.setKeymap(Tables().keymap());
    EXPECT_EQ(withoutXInput.decode(X11RawKeyDecoder::rawKeyEvent(0, 134, true).constData()), std::nullopt);
}

TEST(X11RawKeyDecoder, KeysDownAtTheStartAndAcrossAKeymapChangeStayHeld)
{
    X11RawKeyDecoder decoder(131);
    decoder.setKeymap(Tables().keymap());
    std::array<quint8, 32> down{};
    down[64 / 8] |= 1u << (64 % 8); // Alt_L held when listening began
    decoder.setKeysDown(down);
    EXPECT_EQ(decoder.key(55, true), (KeyEvent{KeyEvent::Type::keyDown, KeySym::v, KeyMod::alt}));

    // The keymap turns keycode 64 into Super while it is held.
    Tables tables;
    tables.keys[64] = {KeySym::superL};
    tables.rows = {{50, 62}, {66}, {37, 105}, {108}, {77}, {}, {64, 133, 134}, {92}};
    decoder.setKeymap(tables.keymap());
    EXPECT_EQ(decoder.key(55, true), (KeyEvent{KeyEvent::Type::keyDown, KeySym::v, KeyMod::super}));
    EXPECT_EQ(decoder.key(64, false), (KeyEvent{KeyEvent::Type::modifierUp, KeySym::superL, 0}));
}
