#pragma once

#include "platform/KeyEvent.h"
#include "platform/X11Keymap.h"

#include <QByteArray>

#include <array>
#include <optional>

namespace tolvan {

// Turns the XInput 2 raw key events of an X connection into KeyEvents.
//
// Raw events carry a keycode and nothing else, so the decoder keeps which
// modifier keys are down from the stream itself and names keys with the
// current keymap. A modifier press of a key already down (an auto-repeat) is
// no change and gives nothing; a release of a modifier whose press was not
// seen still counts as a change.
class X11RawKeyDecoder {
public:
    explicit X11RawKeyDecoder(quint8 xinputOpcode = 0) : m_opcode(xinputOpcode) {}

    void setXInputOpcode(quint8 opcode) { m_opcode = opcode; }

    // A new keymap keeps the keys that are down and counts their modifiers
    // by the new mapping.
    void setKeymap(const X11Keymap& keymap);
    const X11Keymap& keymap() const { return m_keymap; }

    // The keys already down when the stream starts (as the server's 32-byte
    // key vector, bit k for keycode k).
    void setKeysDown(const std::array<quint8, 32>& keys);

    // One event as read from the connection (at least 32 bytes); nothing for
    // events that are no raw key events and for releases of other keys.
    std::optional<KeyEvent> decode(const void* event);

    std::optional<KeyEvent> key(quint8 keycode, bool press);

    // The wire form of a raw key event of the master keyboard: for feeding
    // recorded or made-up input through decode().
    static QByteArray rawKeyEvent(quint8 xinputOpcode, quint8 keycode, bool press);

private:
    quint8 heldNow() const;

    quint8 m_opcode = 0;
    X11Keymap m_keymap;
    std::array<bool, 256> m_down{};
    std::array<int, 4> m_heldCount{}; // down modifier keys per KeyMod bit
};

} // namespace tolvan
