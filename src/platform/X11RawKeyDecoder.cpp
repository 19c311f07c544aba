#include "platform/X11RawKeyDecoder.h"

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstring>

namespace tolvan {
namespace {

constexpr std::array<quint8, 4> heldBits{KeyMod::shift, KeyMod::control, KeyMod::alt, KeyMod::super};

} // namespace

void X11RawKeyDecoder::setKeymap(const X11Keymap& keymap)
{
    m_keymap = keymap;
    m_heldCount.fill(0);
    for (int keycode = 0; keycode < 256; ++keycode) {
        if (!m_down[keycode] || !m_keymap.isModifier(quint8(keycode)))
            continue;
        const quint8 bit = m_keymap.heldBit(quint8(keycode));
        for (size_t i = 0; i < heldBits.size(); ++i)
            if (bit == heldBits[i])
                ++m_heldCount[i];
    }
}

void X11RawKeyDecoder::setKeysDown(const std::array<quint8, 32>& keys)
{
    for (int keycode = 0; keycode < 256; ++keycode)
        m_down[keycode] = keys[keycode / 8] & (1u << (keycode % 8));
    setKeymap(m_keymap);
}

quint8 X11RawKeyDecoder::heldNow() const
{
    quint8 held = 0;
    for (size_t i = 0; i < heldBits.size(); ++i)
        if (m_heldCount[i] > 0)
            held |= heldBits[i];
    return held;
}

std::optional<KeyEvent> X11RawKeyDecoder::key(quint8 keycode, bool press)
{
    const bool wasDown = m_down[keycode];
    m_down[keycode] = press;
    if (!m_keymap.isModifier(keycode)) {
        if (!press)
            return std::nullopt;
        return KeyEvent{KeyEvent::Type::keyDown, m_keymap.keysym(keycode), heldNow()};
    }
    if (press && wasDown)
        return std::nullopt; // an auto-repeat: nothing changed
    const quint8 bit = m_keymap.heldBit(keycode);
    for (size_t i = 0; i < heldBits.size(); ++i) {
        if (bit != heldBits[i] || press == wasDown)
            continue;
        m_heldCount[i] += press ? 1 : -1;
    }
    return KeyEvent{press ? KeyEvent::Type::modifierDown : KeyEvent::Type::modifierUp, m_keymap.keysym(keycode),
                    heldNow()};
}

std::optional<KeyEvent> X11RawKeyDecoder::decode(const void* event)
{
    const auto* generic = static_cast<const xcb_ge_generic_event_t*>(event);
    if ((generic->response_type & 0x7f) != XCB_GE_GENERIC || generic->extension != m_opcode || m_opcode == 0)
        return std::nullopt;
    if (generic->event_type != XCB_INPUT_RAW_KEY_PRESS && generic->event_type != XCB_INPUT_RAW_KEY_RELEASE)
        return std::nullopt;
    const auto* raw = static_cast<const xcb_input_raw_key_press_event_t*>(event);
    if (raw->detail > 255)
        return std::nullopt;
    return key(quint8(raw->detail), generic->event_type == XCB_INPUT_RAW_KEY_PRESS);
}

QByteArray X11RawKeyDecoder::rawKeyEvent(quint8 xinputOpcode, quint8 keycode, bool press)
{
    xcb_input_raw_key_press_event_t raw;
    std::memset(&raw, 0, sizeof raw);
    raw.response_type = XCB_GE_GENERIC;
    raw.extension = xinputOpcode;
    raw.event_type = press ? XCB_INPUT_RAW_KEY_PRESS : XCB_INPUT_RAW_KEY_RELEASE;
    raw.deviceid = 3; // the virtual core keyboard of a fresh server
    raw.sourceid = 3;
    raw.detail = keycode;
    return QByteArray(reinterpret_cast<const char*>(&raw), sizeof raw);
}

} // namespace tolvan
