// The hidden-icon offer on the real desktop: a panel that reserves a strip
// of the screen (a window with a strut) changes the screen's usable area,
// and that change brings the offer two seconds later. The session's tray is
// running, so the icon's answer is "no tray" here.
#include "menu/HiddenIconOffer.h"

#include "core/Preferences.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTemporaryDir>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

using namespace tolvan;
using namespace tolvan::test;

namespace {

// A dock window along the top edge that reserves `height` pixels, on a
// connection of its own, as a desktop panel starting up would.
class StrutWindow {
public:
    explicit StrutWindow(int height)
        : m_c(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(m_c))
            return;
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        m_window = xcb_generate_id(m_c);
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, screen->width_in_pixels,
                          quint16(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        const xcb_atom_t type = atom("_NET_WM_WINDOW_TYPE"), dock = atom("_NET_WM_WINDOW_TYPE_DOCK");
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_window, type, XCB_ATOM_ATOM, 32, 1, &dock);
        // left, right, top, bottom, then the start and end of each.
        const quint32 strut[12] = {0, 0, quint32(height), 0, 0, 0, 0, 0, 0, quint32(screen->width_in_pixels) - 1, 0, 0};
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_window, atom("_NET_WM_STRUT_PARTIAL"), XCB_ATOM_CARDINAL,
                            32, 12, strut);
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_window, atom("_NET_WM_STRUT"), XCB_ATOM_CARDINAL, 32, 4,
                            strut);
        xcb_map_window(m_c, m_window);
        xcb_flush(m_c);
    }
    ~StrutWindow()
    {
        if (m_window)
            xcb_destroy_window(m_c, m_window);
        xcb_disconnect(m_c);
    }
    bool ok() const { return m_window != 0; }

private:
    xcb_atom_t atom(const char* name)
    {
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, quint16(std::strlen(name)), name), nullptr);
        const xcb_atom_t out = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return out;
    }

    xcb_connection_t* m_c;
    xcb_window_t m_window = 0;
};

} // namespace

TEST(HiddenIconOfferDesktopTest, AReservedStripIsAScreenChangeThatBringsTheOffer)
{
    if (!inDesktopSession())
        GTEST_SKIP() << "runs inside tests/support/desktop-session";
    QTemporaryDir dir;
    Preferences prefs(dir.filePath("Tolvan.conf"));
    HiddenIconOffer offer(prefs);
    offer.icon = [] { return IconPlacement::Icon{}; };
    offer.screens = [] {
        QList<IconPlacement::Screen> out;
        for (const QScreen* s : QGuiApplication::screens())
            out.append({QRectF(s->geometry()), QRectF(s->availableGeometry()), std::nullopt});
        return out;
    };
    // The launch's own offer is far away; only the screen change can ask.
    HiddenIconOffer::Timing timing;
    timing.launchMs = 600000;
    offer.setTiming(timing);
    offer.watch();

    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    const QRect before = screen->availableGeometry();
    // Counted from before the change: the offer sees the change no sooner
    // than the strip is made, however late this test sees it.
    QElapsedTimer since;
    since.start();
    StrutWindow strut(40);
    ASSERT_TRUE(strut.ok());
    ASSERT_TRUE(waitUntil([&] { return screen->availableGeometry() != before; }, 5000))
        << "the window manager did not reserve the strip";
    ASSERT_TRUE(waitUntil([&] { return offer.alert() != nullptr; }, 8000));
    // Two seconds after the change, a second more to be sure.
    EXPECT_GE(since.elapsed(), 2500);
    EXPECT_EQ(offer.alert()->text(), "The Tolvan icon did not fit in the tray");
    // Closed by the window manager: nothing stored.
    offer.alert()->close();
    EXPECT_TRUE(waitUntil([&] { return !offer.asking(); }, 2000));
    EXPECT_FALSE(prefs.iconHiddenAsked());
}
