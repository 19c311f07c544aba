// The trigger monitor and the note key on a real X server: keys are typed
// with XTest from the test's own X connection, which also plays the other
// application that holds a shortcut or changes the keymap.
#include "capture/HotKey.h"
#include "support/PlatformKeys.h"
#include "capture/TriggerMonitor.h"
#include "platform/XcbReply.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"
#include "support/XTestClient.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

using namespace tolvan;
using tolvan::test::waitUntil;

namespace {

// Lets the event loop run for `ms`, sleeping in it.
void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The other X client: types with XTest, grabs keys, changes the keymap.
class XClient : public tolvan::test::XTestClient {
public:
    void press(quint8 keycode) { fake(XCB_KEY_PRESS, keycode); }
    void release(quint8 keycode) { fake(XCB_KEY_RELEASE, keycode); }
    void tap(quint8 keycode)
    {
        press(keycode);
        release(keycode);
    }
    // Presses the keys in order and releases them in reverse.
    void chord(const std::vector<quint8>& keys)
    {
        for (quint8 k : keys)
            press(k);
        for (auto it = keys.rbegin(); it != keys.rend(); ++it)
            release(*it);
        sync();
    }

    // The modifier mask of the row that holds `keysym`'s key.
    quint16 maskOf(quint32 keysym)
    {
        const quint8 code = keycode(keysym);
        XcbReply<xcb_get_modifier_mapping_reply_t> map(
            xcb_get_modifier_mapping_reply(m_c, xcb_get_modifier_mapping(m_c), nullptr));
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(map.get());
        for (int row = 0; row < 8; ++row)
            for (int i = 0; i < map->keycodes_per_modifier; ++i)
                if (code && codes[row * map->keycodes_per_modifier + i] == code)
                    return quint16(1u << row);
        return 0;
    }

    // Grabs keycode+modifiers as a passive grab; the error code or 0.
    int grab(quint8 keycode, quint16 modifiers)
    {
        XcbReply<xcb_generic_error_t> error(xcb_request_check(
            m_c, xcb_grab_key_checked(m_c, 0, root(), modifiers, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));
        return error ? error->error_code : 0;
    }
    void ungrab(quint8 keycode, quint16 modifiers)
    {
        xcb_ungrab_key(m_c, keycode, root(), modifiers);
        sync();
    }

    // The keysyms of one keycode, and setting them (as a keymap editor does).
    std::vector<quint32> keysyms(quint8 keycode)
    {
        XcbReply<xcb_get_keyboard_mapping_reply_t> map(
            xcb_get_keyboard_mapping_reply(m_c, xcb_get_keyboard_mapping(m_c, keycode, 1), nullptr));
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
        return std::vector<quint32>(syms, syms + map->keysyms_per_keycode);
    }
    void setKeysyms(quint8 keycode, std::vector<quint32> syms)
    {
        xcb_change_keyboard_mapping(m_c, 1, keycode, quint8(syms.size()), syms.data());
        sync();
    }
    // A keycode without any symbol, free to be given one.
    quint8 unusedKeycode()
    {
        const xcb_setup_t* setup = xcb_get_setup(m_c);
        for (int code = setup->max_keycode; code > setup->min_keycode; --code) {
            const std::vector<quint32> syms = keysyms(quint8(code));
            if (std::all_of(syms.begin(), syms.end(), [](quint32 s) { return s == 0; }))
                return quint8(code);
        }
        return 0;
    }

    // Maps a window of this client and gives it the keyboard focus, as an
    // application the user types into.
    void focusOwnWindow()
    {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        const xcb_window_t window = xcb_generate_id(m_c);
        const uint32_t values[] = {1, XCB_EVENT_MASK_KEY_PRESS};
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 32, 32, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        xcb_map_window(m_c, window);
        sync();
        xcb_set_input_focus(m_c, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
        sync();
    }
    // The key presses that reached this client's windows so far.
    int keyPressesReceived()
    {
        sync();
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_c)) {
            if ((event->response_type & 0x7f) == XCB_KEY_PRESS)
                ++m_keyPresses;
            std::free(event);
        }
        return m_keyPresses;
    }

private:
    int m_keyPresses = 0;
};

class TriggerKeysDesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::inDesktopSession())
            GTEST_SKIP() << "runs inside tests/support/desktop-session";
        x = std::make_unique<XClient>();
        ASSERT_TRUE(x->ok());
        superL = x->keycode(KeySym::superL);
        superR = x->keycode(KeySym::superR);
        altL = x->keycode(KeySym::altL);
        controlL = x->keycode(KeySym::controlL);
        shiftL = x->keycode(KeySym::shiftL);
        capsLock = x->keycode(KeySym::capsLock);
        numLock = x->keycode(KeySym::numLock);
        v = x->keycode(KeySym::v);
        n = x->keycode(KeySym::n);
        escape = x->keycode(KeySym::escape);
        ASSERT_TRUE(superL && superR && altL && controlL && shiftL && capsLock && numLock && v && n && escape);
        superAlt = quint16(x->maskOf(KeySym::superL) | x->maskOf(KeySym::altL));
        lock = 0x02;
        numLockMask = x->maskOf(KeySym::numLock);
        ASSERT_NE(x->maskOf(KeySym::superL), 0);
        ASSERT_NE(x->maskOf(KeySym::altL), 0);
    }

    // Starts a monitor for `trigger` that counts what it reports.
    void startMonitor(const Trigger& trigger)
    {
        monitor.onTap = [this] { ++taps; };
        monitor.onEscape = [this] { ++escapes; };
        monitor.onPaste = [this] { ++pastes; };
        ASSERT_TRUE(monitor.start(trigger, [this](bool otherHeld) {
            ++fired;
            firedWithOther += otherHeld;
        }));
    }

    void doubleTap(quint8 keycode)
    {
        x->tap(keycode);
        x->tap(keycode);
        x->sync();
    }

    std::unique_ptr<XClient> x;
    quint8 superL = 0, superR = 0, altL = 0, controlL = 0, shiftL = 0, capsLock = 0, numLock = 0, v = 0, n = 0,
           escape = 0;
    quint16 superAlt = 0, lock = 0, numLockMask = 0;

    TriggerMonitor monitor{test::platformKeys()};
    int fired = 0, firedWithOther = 0, taps = 0, escapes = 0, pastes = 0;
};

} // namespace

TEST_F(TriggerKeysDesktopTest, DoubleTapOfRightSuperFiresOnce)
{
    test::LogCapture log;
    startMonitor(Trigger::doubleTap(ModifierKey::rightCommand));
    // Left Super twice: nothing.
    doubleTap(superL);
    settle(100);
    EXPECT_EQ(fired, 0);

    doubleTap(superR);
    ASSERT_TRUE(waitUntil([&] { return fired == 1; }));
    settle(100);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(firedWithOther, 0);
    EXPECT_EQ(taps, 1);

    // Alt held through both taps makes the other modifier held.
    x->press(altL);
    doubleTap(superR);
    x->release(altL);
    ASSERT_TRUE(waitUntil([&] { return fired == 2; }));
    EXPECT_EQ(firedWithOther, 1);

    // Starting again passes through stop; stopping twice logs once.
    startMonitor(Trigger::singleTap(ModifierKey::rightCommand));
    monitor.stop();
    monitor.stop();
    EXPECT_EQ(log.entries(), (QStringList{
                                 "INFO trigger: listening: doubleTap(rightCommand) maxHold=300ms maxGap=350ms",
                                 "INFO trigger: fired: doubleTap(rightCommand)",
                                 "INFO trigger: fired: doubleTap(rightCommand) +modifier",
                                 "INFO trigger: stopped",
                                 "INFO trigger: listening: singleTap(rightCommand) maxHold=300ms maxGap=350ms",
                                 "INFO trigger: stopped",
                             }));
}

TEST_F(TriggerKeysDesktopTest, EscapeAndCtrlVArriveAndStillReachTheApplication)
{
    x->focusOwnWindow();
    startMonitor(Trigger::doubleTap(ModifierKey::rightCommand));
    x->chord({controlL, v});
    x->chord({controlL, shiftL, v});
    x->chord({controlL, altL, v}); // not a paste
    x->chord({v});
    x->chord({escape});
    x->chord({shiftL, escape});
    ASSERT_TRUE(waitUntil([&] { return escapes == 2; }));
    settle(50);
    EXPECT_EQ(pastes, 2);
    EXPECT_EQ(escapes, 2);
    EXPECT_EQ(fired, 0);
    // Listening takes nothing away from the focused application: all 12
    // presses reached it.
    EXPECT_EQ(x->keyPressesReceived(), 12);
}

TEST_F(TriggerKeysDesktopTest, KeymapChangesArePickedUp)
{
    const quint8 spare = x->unusedKeycode();
    ASSERT_NE(spare, 0);
    const std::vector<quint32> superRSyms = x->keysyms(superR);
    const std::vector<quint32> spareSyms = x->keysyms(spare);
    struct Restore {
        XClient* x;
        quint8 superR, spare;
        std::vector<quint32> superRSyms, spareSyms;
        ~Restore()
        {
            x->setKeysyms(superR, superRSyms);
            x->setKeysyms(spare, spareSyms);
        }
    } restore{x.get(), superR, spare, superRSyms, spareSyms};

    test::LogCapture log;
    startMonitor(Trigger::doubleTap(ModifierKey::rightCommand));

    // No key is Super_R any more: its old key does nothing, and no error.
    x->setKeysyms(superR, std::vector<quint32>(superRSyms.size(), 0));
    doubleTap(superR);
    settle(150);
    EXPECT_EQ(fired, 0);

    // Super_R on another keycode: that key is the trigger now.
    std::vector<quint32> moved(spareSyms.size(), 0);
    moved[0] = KeySym::superR;
    x->setKeysyms(spare, moved);
    doubleTap(spare);
    ASSERT_TRUE(waitUntil([&] { return fired == 1; }));
    EXPECT_EQ(log.entries(), (QStringList{
                                 "INFO trigger: listening: doubleTap(rightCommand) maxHold=300ms maxGap=350ms",
                                 "INFO trigger: fired: doubleTap(rightCommand)",
                             }));
}

TEST_F(TriggerKeysDesktopTest, NoteKeyFiresOncePerPressInEveryLockState)
{
    // A listening monitor keeps the shared connection open, as in the app.
    startMonitor(Trigger::doubleTap(ModifierKey::rightCommand));
    test::LogCapture log;
    HotKey hotKey(test::platformKeys());
    int notes = 0;
    ASSERT_TRUE(hotKey.registerKey(HotKey::Choice::optionCommandN, [&notes] { ++notes; }));
    EXPECT_EQ(log.entries(), QStringList{"INFO trigger: hot key: optionCommandN"});

    // Held past the auto-repeat delay: still one note.
    x->press(superL);
    x->press(altL);
    x->press(n);
    x->sync();
    settle(900);
    x->release(n);
    x->release(altL);
    x->release(superL);
    x->sync();
    ASSERT_TRUE(waitUntil([&] { return notes == 1; }));
    settle(50);
    EXPECT_EQ(notes, 1);

    // Caps Lock on, then Num Lock on too, then only Num Lock.
    x->chord({capsLock});
    x->chord({superL, altL, n});
    ASSERT_TRUE(waitUntil([&] { return notes == 2; }));
    x->chord({numLock});
    x->chord({superL, altL, n});
    ASSERT_TRUE(waitUntil([&] { return notes == 3; }));
    x->chord({capsLock});
    x->chord({superL, altL, n});
    ASSERT_TRUE(waitUntil([&] { return notes == 4; }));
    x->chord({numLock});

    // Other sets of modifiers are not the note key.
    x->chord({superL, altL, shiftL, n});
    x->chord({superL, n});
    x->chord({controlL, superL, altL, n});
    settle(150);
    EXPECT_EQ(notes, 4);

    // off gives the key back: another client can take it.
    EXPECT_TRUE(hotKey.registerKey(HotKey::Choice::off, [] {}));
    EXPECT_EQ(x->grab(n, superAlt), 0);
    x->ungrab(n, superAlt);
}

TEST_F(TriggerKeysDesktopTest, ATakenCombinationIsRefusedAndLeavesNothingBehind)
{
    // As in the app, a listening monitor keeps the shared connection open:
    // closing it would hide grabs left behind.
    startMonitor(Trigger::doubleTap(ModifierKey::rightCommand));
    HotKey hotKey(test::platformKeys());
    int notes = 0;

    // Another application holds Super+Alt+N.
    ASSERT_EQ(x->grab(n, superAlt), 0);
    {
        test::LogCapture log;
        EXPECT_FALSE(hotKey.registerKey(HotKey::Choice::optionCommandN, [&notes] { ++notes; }));
        EXPECT_EQ(log.entries(), QStringList{"ERROR trigger: hot key optionCommandN refused (10)"});
    }
    x->ungrab(n, superAlt);
    x->chord({superL, altL, n});
    settle(150);
    EXPECT_EQ(notes, 0) << "a refused key kept its action";

    // It holds only the variant with both locks, which is grabbed last: the
    // variants granted before it are given back.
    const quint16 bothLocks = quint16(superAlt | lock | numLockMask);
    ASSERT_EQ(x->grab(n, bothLocks), 0);
    EXPECT_FALSE(hotKey.registerKey(HotKey::Choice::optionCommandN, [&notes] { ++notes; }));
    x->ungrab(n, bothLocks);
    for (const quint16 variant : {superAlt, quint16(superAlt | lock), quint16(superAlt | numLockMask)}) {
        EXPECT_EQ(x->grab(n, variant), 0) << "variant " << variant << " still grabbed";
        x->ungrab(n, variant);
    }
}

TEST_F(TriggerKeysDesktopTest, SwitchingTheChoiceFreesTheOldCombination)
{
    test::LogCapture log;
    HotKey hotKey(test::platformKeys());
    int notes = 0;
    ASSERT_TRUE(hotKey.registerKey(HotKey::Choice::optionCommandN, [&notes] { ++notes; }));
    ASSERT_TRUE(hotKey.registerKey(HotKey::Choice::controlCommandN, [&notes] { notes += 10; }));
    EXPECT_EQ(log.entries(),
              (QStringList{"INFO trigger: hot key: optionCommandN", "INFO trigger: hot key: controlCommandN"}));

    x->chord({superL, altL, n});
    settle(100);
    EXPECT_EQ(notes, 0);
    x->chord({controlL, superL, n});
    ASSERT_TRUE(waitUntil([&] { return notes == 10; }));

    // Super+Alt+N is free for another application now.
    EXPECT_EQ(x->grab(n, superAlt), 0);
    x->ungrab(n, superAlt);
}

TEST_F(TriggerKeysDesktopTest, ALostConnectionStopsTheMonitorWithoutSpinning)
{
    // A desktop of its own, so that it can go away under the monitor.
    QProcess server;
    server.start("Xvfb", {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "64x64x24"});
    ASSERT_TRUE(server.waitForStarted());
    ASSERT_TRUE(waitUntil([&] { return server.canReadLine(); }, 10000)) << "Xvfb did not start";
    const QByteArray display = ":" + server.readLine().trimmed();
    const QByteArray ownDisplay = qgetenv("DISPLAY");

    test::LogCapture log;
    qputenv("DISPLAY", display);
    startMonitor(Trigger::doubleTap(ModifierKey::rightCommand));
    qputenv("DISPLAY", ownDisplay);
    ASSERT_TRUE(monitor.isListening());

    server.terminate();
    ASSERT_TRUE(server.waitForFinished(5000));
    ASSERT_TRUE(waitUntil([&] { return !monitor.isListening(); }));

    timespec before{}, after{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &before);
    settle(300);
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &after);
    const double cpuMs = (after.tv_sec - before.tv_sec) * 1e3 + (after.tv_nsec - before.tv_nsec) / 1e6;
    EXPECT_LT(cpuMs, 100) << "the event loop spins on the dead connection";

    EXPECT_EQ(log.entries(), (QStringList{
                                 "INFO trigger: listening: doubleTap(rightCommand) maxHold=300ms maxGap=350ms",
                                 "ERROR trigger: key events lost: X connection closed",
                                 "INFO trigger: stopped",
                             }));
    // Listening again finds the session's own desktop.
    startMonitor(Trigger::doubleTap(ModifierKey::rightCommand));
    doubleTap(superR);
    ASSERT_TRUE(waitUntil([&] { return fired == 1; }));
}
