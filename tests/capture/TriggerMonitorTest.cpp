#include "capture/HotKey.h"
#include "capture/TriggerMonitor.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>

using namespace tolvan;

namespace {

// Removes an environment variable for one test and restores it afterwards.
class WithoutEnv {
public:
    explicit WithoutEnv(const char* name) : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        qunsetenv(name);
    }
    ~WithoutEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
    }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

KeyEvent down(quint32 keysym, quint8 held = 0)
{
    return {KeyEvent::Type::modifierDown, keysym, held};
}
KeyEvent up(quint32 keysym, quint8 held = 0)
{
    return {KeyEvent::Type::modifierUp, keysym, held};
}
KeyEvent key(quint32 keysym, quint8 held = 0)
{
    return {KeyEvent::Type::keyDown, keysym, held};
}

// A monitor on a clock the test moves, with every callback counted.
struct Monitor {
    TriggerMonitor monitor;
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
        WithoutEnv noDisplay("DISPLAY");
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
    auto monitor = std::make_unique<TriggerMonitor>();
    qint64 now = 1000;
    monitor->setClock([&now] { return now; });
    int fired = 0;
    {
        WithoutEnv noDisplay("DISPLAY");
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
    WithoutEnv noDisplay("DISPLAY");
    test::LogCapture log;
    TriggerMonitor monitor;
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
    HotKey hotKey;
    EXPECT_EQ(hotKey.id(), 1u);
    EXPECT_TRUE(hotKey.registerKey(HotKey::Choice::off, [] {}));
    EXPECT_FALSE(hotKey.isRegistered());
    EXPECT_TRUE(log.entries().isEmpty());
}

TEST(HotKey, WithoutADesktopRegisterIsRefused)
{
    WithoutEnv noDisplay("DISPLAY");
    test::LogCapture log;
    HotKey hotKey;
    EXPECT_FALSE(hotKey.registerKey(HotKey::Choice::optionCommandN, [] {}));
    EXPECT_FALSE(hotKey.isRegistered());
    EXPECT_EQ(log.entries(), QStringList{"ERROR trigger: hot key optionCommandN refused (-2)"});
}
