#include "capture/HotKey.h"
#include "support/PlatformKeys.h"
#include "capture/KeyEvents.h"
#include "capture/TriggerMonitor.h"
#include "support/LogCapture.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>

using namespace tolvan;
using tolvan::test::down;
using tolvan::test::key;
using tolvan::test::up;
using tolvan::test::ScopedEnv;

namespace {

// A monitor on a clock the test moves, with every callback counted.
struct Monitor {
    TriggerMonitor monitor{test::platformKeys()};
    qint64 now = 10'000;
    int fired = 0, firedWithOther = 0, taps = 0, escapes = 0, pastes = 0;

    Monitor()
    {
        monitor.setClock([this] { return now; });
        monitor.onTap = [this] { ++taps; };
        monitor.onEscape = [this] { ++escapes; };
        monitor.onPaste = [this] { ++pastes; };
    }

    // The fire callback as start() would install it, without a desktop.
    void armWithoutDesktop(const Trigger& trigger)
    {
        ScopedEnv noDisplay("DISPLAY", std::nullopt);
        monitor.start(trigger, [this](bool otherHeld) {
            ++fired;
            firedWithOther += otherHeld;
        });
    }

    void at(qint64 t, const KeyEvent& event)
    {
        now = t;
        monitor.handle(event);
    }
};

void deliverQueued()
{
    QCoreApplication::processEvents();
}

} // namespace

TEST(TriggerMonitor, CallbacksRunAfterTheEventIsHandled)
{
    Monitor m;
    m.armWithoutDesktop(Trigger::doubleTap(ModifierKey::rightCommand));
    test::LogCapture log;

    m.at(10'000, down(KeySym::superR));
    m.at(10'050, up(KeySym::superR));
    EXPECT_EQ(m.taps, 0) << "onTap ran inside the key event";
    deliverQueued();
    EXPECT_EQ(m.taps, 1);

    m.at(10'100, down(KeySym::altL, KeyMod::alt));
    m.at(10'150, down(KeySym::superR, KeyMod::alt));
    m.at(10'200, up(KeySym::superR, KeyMod::alt));
    m.at(10'250, down(KeySym::superR, KeyMod::alt));
    m.at(10'300, up(KeySym::superR, KeyMod::alt));
    EXPECT_EQ(m.fired, 0);
    deliverQueued();
    EXPECT_EQ(m.fired, 1);
    EXPECT_EQ(m.firedWithOther, 1);
    EXPECT_EQ(m.taps, 2);

    m.at(10'400, key(KeySym::v, KeyMod::control));
    m.at(10'450, key(KeySym::escape, KeyMod::shift));
    EXPECT_EQ(m.pastes + m.escapes, 0);
    deliverQueued();
    EXPECT_EQ(m.pastes, 1);
    EXPECT_EQ(m.escapes, 1);

    EXPECT_EQ(log.entries(), QStringList{"INFO trigger: fired: doubleTap(rightCommand) +modifier"});
}

TEST(TriggerMonitor, FiredLineNamesTheTriggerWithoutModifier)
{
    Monitor m;
    m.armWithoutDesktop(Trigger::singleTap(ModifierKey::leftOption));
    test::LogCapture log;
    m.at(10'000, down(KeySym::altL, KeyMod::alt));
    m.at(10'100, up(KeySym::altL, KeyMod::alt)); // Alt is not the other modifier of an Alt key
    deliverQueued();
    EXPECT_EQ(m.fired, 1);
    EXPECT_EQ(m.firedWithOther, 0);
    EXPECT_EQ(log.entries(), QStringList{"INFO trigger: fired: singleTap(leftOption)"});
}

TEST(TriggerMonitor, UnsetCallbacksAndAGoneMonitorAreHarmless)
{
    auto monitor = std::make_unique<TriggerMonitor>(test::platformKeys());
    qint64 now = 1000;
    monitor->setClock([&now] { return now; });
    int fired = 0;
    {
        ScopedEnv noDisplay("DISPLAY", std::nullopt);
        monitor->start(Trigger::singleTap(ModifierKey::rightShift), [&fired](bool) { ++fired; });
    }
    monitor->handle(key(KeySym::escape));
    monitor->handle(key(KeySym::v, KeyMod::control));
    monitor->handle(down(KeySym::shiftR, KeyMod::shift));
    now = 1100;
    monitor->handle(up(KeySym::shiftR));
    monitor.reset(); // before the queued fire is delivered
    deliverQueued();
    EXPECT_EQ(fired, 0);
}

TEST(TriggerMonitor, WithoutADesktopStartIsRefused)
{
    ScopedEnv noDisplay("DISPLAY", std::nullopt);
    test::LogCapture log;
    TriggerMonitor monitor(test::platformKeys());
    EXPECT_FALSE(monitor.start(Trigger::doubleTap(ModifierKey::rightCommand), [](bool) {}));
    EXPECT_FALSE(monitor.isListening());
    EXPECT_EQ(monitor.trigger(), Trigger::doubleTap(ModifierKey::rightCommand));
    // Not listening, so stopping logs nothing.
    monitor.stop();
    EXPECT_EQ(log.entries(),
              QStringList{"ERROR trigger: event tap could not be created for doubleTap(rightCommand)"});
}

TEST(TriggerMonitor, StopResetsKeyStateAndKeepsHoldStart)
{
    Monitor m;
    m.at(10'000, down(KeySym::superR));
    m.at(10'050, up(KeySym::superR));
    m.at(10'100, down(KeySym::superR));
    m.monitor.stop();
    EXPECT_FALSE(m.monitor.machine().isDown());
    EXPECT_FALSE(m.monitor.machine().otherKeyDuringHold());
    EXPECT_EQ(m.monitor.machine().lastCleanTap(), std::nullopt);
    EXPECT_EQ(m.monitor.machine().holdStart(), 10'100);
}

TEST(HotKey, OffRegistersNothingAndLogsNothing)
{
    test::LogCapture log;
    HotKey hotKey(test::platformKeys());
    EXPECT_EQ(hotKey.id(), 1u);
    EXPECT_TRUE(hotKey.registerKey(HotKey::Choice::off, [] {}));
    EXPECT_FALSE(hotKey.isRegistered());
    EXPECT_TRUE(log.entries().isEmpty());
}

TEST(HotKey, WithoutADesktopRegisterIsRefused)
{
    ScopedEnv noDisplay("DISPLAY", std::nullopt);
    test::LogCapture log;
    HotKey hotKey(test::platformKeys());
    EXPECT_FALSE(hotKey.registerKey(HotKey::Choice::optionCommandN, [] {}));
    EXPECT_FALSE(hotKey.isRegistered());
    EXPECT_EQ(log.entries(), QStringList{"ERROR trigger: hot key optionCommandN refused (-2)"});
}
