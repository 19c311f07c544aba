#pragma once

#include <QtGlobal>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <cstdlib>

namespace tolvan::test {

// Another X client beside the program under test, on its own connection:
// the user's hands through XTest, or an application of its own.
class XTestClient {
public:
    XTestClient()
    {
        m_c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_c))
            return;
        m_screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        m_syms = xcb_key_symbols_alloc(m_c);
    }
    ~XTestClient()
    {
        if (m_syms)
            xcb_key_symbols_free(m_syms);
        xcb_disconnect(m_c);
    }
    XTestClient(const XTestClient&) = delete;
    XTestClient& operator=(const XTestClient&) = delete;

    bool ok() const { return !xcb_connection_has_error(m_c) && m_syms; }
    xcb_connection_t* connection() const { return m_c; }
    xcb_window_t root() const { return m_screen ? m_screen->root : XCB_NONE; }

    // The first keycode that types `keysym`, 0 for none.
    quint8 keycode(quint32 keysym)
    {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(m_syms, keysym);
        const quint8 code = codes ? codes[0] : 0;
        std::free(codes);
        return code;
    }

    // Presses and releases the key of `keysym`, with Shift held when the
    // key types it only shifted ("A", "_", ":"), and waits till the server
    // has them all.
    void tapKey(quint32 keysym)
    {
        const quint8 code = keycode(keysym);
        const bool shifted = code && xcb_key_symbols_get_keysym(m_syms, code, 0) != keysym
                             && xcb_key_symbols_get_keysym(m_syms, code, 1) == keysym;
        const quint8 shift = shifted ? keycode(0xffe1) : 0; // Shift_L
        if (shift)
            fake(XCB_KEY_PRESS, shift);
        fake(XCB_KEY_PRESS, code);
        fake(XCB_KEY_RELEASE, code);
        if (shift)
            fake(XCB_KEY_RELEASE, shift);
        sync();
    }

    // A round trip: the server has handled everything sent before.
    void sync() { std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr)); }

protected:
    // One input event through XTest; a motion goes to (x, y) on the root.
    void fake(quint8 type, quint8 detail, int x = 0, int y = 0)
    {
        xcb_test_fake_input(m_c, type, detail, XCB_CURRENT_TIME, type == XCB_MOTION_NOTIFY ? root() : XCB_NONE,
                            qint16(x), qint16(y), 0);
        xcb_flush(m_c);
    }

    xcb_connection_t* m_c = nullptr;
    xcb_screen_t* m_screen = nullptr;

private:
    xcb_key_symbols_t* m_syms = nullptr;
};

} // namespace tolvan::test
