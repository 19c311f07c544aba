#include "capture/KeyEvents.h"
#include "capture/ModifierKeySyms.h"
#include "capture/TriggerMachine.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <initializer_list>
#include <vector>

using namespace tolvan;
using tolvan::test::down;
using tolvan::test::key;
using tolvan::test::up;

namespace {

// One event of a case at its time in milliseconds.
struct Step {
    qint64 at;
    KeyEvent event;
};

constexpr quint32 a = 0x61;

// Runs the steps and writes what they asked for, one word per effect:
// "tap", "fire", "fire+" (other modifier held), "escape", "paste".
QString trace(TriggerMachine& machine, const std::vector<Step>& steps)
{
    QStringList words;
    for (const Step& step : steps) {
        const TriggerMachine::Effects effects = machine.handle(step.event, step.at);
        if (effects.tap)
            words << "tap";
        if (effects.fire)
            words << (effects.otherHeld ? "fire+" : "fire");
        if (effects.escape)
            words << "escape";
        if (effects.paste)
            words << "paste";
    }
    return words.join(' ');
}

// Two taps of a key: press at t, release at t+hold, press at t+hold+pause …
std::vector<Step> doubleTap(quint32 keysym, qint64 t, qint64 hold, qint64 pause, quint8 held = 0)
{
    return {{t, down(keysym, held)},
            {t + hold, up(keysym, held)},
            {t + hold + pause, down(keysym, held)},
            {t + 2 * hold + pause, up(keysym, held)}};
}

std::vector<Step> join(std::initializer_list<std::vector<Step>> parts)
{
    std::vector<Step> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

struct Case {
    const char* name;
    Trigger trigger;
    std::vector<Step> steps;
    const char* expected;
};

const Trigger rightSuper = Trigger::doubleTap(ModifierKey::rightCommand);

} // namespace

TEST(TriggerMachine, TapsAndDoubleTaps)
{
    const Case cases[] = {
        {"clean double tap", rightSuper, doubleTap(KeySym::superR, 1000, 100, 100), "tap fire"},
        {"holds of exactly 300 ms are taps", rightSuper, doubleTap(KeySym::superR, 1000, 300, 10), "tap fire"},
        {"a hold of 301 ms is no tap and drops the first tap", rightSuper,
         join({{{1000, down(KeySym::superR)}, {1100, up(KeySym::superR)}},
               {{1150, down(KeySym::superR)}, {1451, up(KeySym::superR)}},
               {{1500, down(KeySym::superR)}, {1550, up(KeySym::superR)}}}),
         "tap tap"},
        {"releases 349 ms apart make a pair", rightSuper, doubleTap(KeySym::superR, 1000, 100, 249), "tap fire"},
        {"releases 350 ms apart do not; the second is a new first tap", rightSuper,
         join({doubleTap(KeySym::superR, 1000, 100, 250), {{1700, down(KeySym::superR)}, {1750, up(KeySym::superR)}}}),
         "tap tap fire"},
        {"three quick taps fire once", rightSuper,
         join({doubleTap(KeySym::superR, 1000, 50, 50), {{1200, down(KeySym::superR)}, {1250, up(KeySym::superR)}}}),
         "tap fire tap"},
        {"left Super does nothing for a right Super trigger", rightSuper, doubleTap(KeySym::superL, 1000, 50, 50),
         ""},
        {"left Super between the taps drops the first tap", rightSuper,
         join({{{1000, down(KeySym::superR)}, {1050, up(KeySym::superR)}},
               {{1080, down(KeySym::superL)}, {1090, up(KeySym::superL)}},
               {{1100, down(KeySym::superR)}, {1150, up(KeySym::superR)}}}),
         "tap tap"},
        {"Caps Lock between the taps drops the first tap", rightSuper,
         join({{{1000, down(KeySym::superR)}, {1050, up(KeySym::superR)}},
               {{1080, down(KeySym::capsLock)}},
               {{1100, down(KeySym::superR)}, {1150, up(KeySym::superR)}}}),
         "tap tap"},
        {"a key between the taps drops the first tap", rightSuper,
         join({{{1000, down(KeySym::superR)}, {1050, up(KeySym::superR)}},
               {{1080, key(a)}},
               {{1100, down(KeySym::superR)}, {1150, up(KeySym::superR)}}}),
         "tap tap"},
        {"a key while the trigger key is held spoils that tap", rightSuper,
         join({{{1000, down(KeySym::superR)}, {1050, up(KeySym::superR)}},
               {{1100, down(KeySym::superR)}, {1120, key(a, KeyMod::super)}, {1150, up(KeySym::superR)}},
               {{1200, down(KeySym::superR)}, {1250, up(KeySym::superR)}}}),
         "tap tap"},
        {"a modifier while the trigger key is held spoils that tap", rightSuper,
         join({{{1000, down(KeySym::superR)},
                {1010, down(KeySym::shiftL, KeyMod::super | KeyMod::shift)},
                {1020, up(KeySym::shiftL, KeyMod::super)},
                {1050, up(KeySym::superR)}}}),
         ""},
        {"Alt held from before the first tap to after the second", rightSuper,
         join({{{900, down(KeySym::altL, KeyMod::alt)}},
               doubleTap(KeySym::superR, 1000, 50, 50, KeyMod::alt),
               {{1300, up(KeySym::altL)}}}),
         "tap fire+"},
        {"right Alt held counts as Alt", rightSuper,
         join({{{900, down(KeySym::isoLevel3Shift, KeyMod::alt)}}, doubleTap(KeySym::superR, 1000, 50, 50, KeyMod::alt)}),
         "tap fire+"},
        {"Alt pressed between the taps drops the first tap", rightSuper,
         join({{{1000, down(KeySym::superR)}, {1050, up(KeySym::superR)}},
               {{1070, down(KeySym::altL, KeyMod::alt)}},
               {{1100, down(KeySym::superR, KeyMod::alt)}, {1150, up(KeySym::superR, KeyMod::alt)}}}),
         "tap tap"},
        {"Shift is the other modifier of an Alt trigger", Trigger::doubleTap(ModifierKey::leftOption),
         join({{{900, down(KeySym::shiftR, KeyMod::shift)}}, doubleTap(KeySym::altL, 1000, 50, 50, KeyMod::shift)}),
         "tap fire+"},
        {"Alt is not the other modifier of an Alt trigger", Trigger::doubleTap(ModifierKey::leftOption),
         join({{{900, down(KeySym::altR, KeyMod::alt)}}, doubleTap(KeySym::altL, 1000, 50, 50, KeyMod::alt)}),
         "tap fire"},
        {"right Alt as ISO_Level3_Shift is the right Alt trigger", Trigger::doubleTap(ModifierKey::rightOption),
         doubleTap(KeySym::isoLevel3Shift, 1000, 50, 50), "tap fire"},
        {"a single-tap trigger fires on every clean tap", Trigger::singleTap(ModifierKey::leftControl),
         join({doubleTap(KeySym::controlL, 1000, 50, 500), {{2000, down(KeySym::controlL)}, {2400, up(KeySym::controlL)}}}),
         "fire fire"},
        {"a release whose press was not seen is no tap", rightSuper,
         join({{{100, up(KeySym::superR)}}, doubleTap(KeySym::superR, 200, 50, 50)}), "tap fire"},
        {"a repeated press does not restart the hold", rightSuper,
         {{1000, down(KeySym::superR)}, {1250, down(KeySym::superR)}, {1400, up(KeySym::superR)}}, ""},
        {"fn never fires", Trigger::singleTap(ModifierKey::fn),
         join({doubleTap(KeySym::none, 1000, 50, 50), doubleTap(KeySym::superR, 2000, 50, 50)}), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TriggerMachine machine(c.trigger);
        EXPECT_EQ(trace(machine, c.steps), c.expected);
    }
}

TEST(TriggerMachine, EveryKeyByItsKeysyms)
{
    for (const ModifierKey k : allModifierKeys) {
        SCOPED_TRACE(toString(k).toStdString());
        const QList<quint32> keysyms = ModifierKeySyms::of(k);
        EXPECT_EQ(keysyms.isEmpty(), k == ModifierKey::fn);
        for (const quint32 keysym : keysyms) {
            EXPECT_EQ(ModifierKeySyms::keyOf(keysym), k);
            TriggerMachine machine(Trigger::doubleTap(k));
            EXPECT_EQ(trace(machine, doubleTap(keysym, 1000, 50, 50)), "tap fire");
            // The other keys' keysyms leave this trigger alone.
            for (const ModifierKey other : allModifierKeys) {
                if (other == k)
                    continue;
                for (const quint32 otherKeysym : ModifierKeySyms::of(other))
                    EXPECT_EQ(trace(machine, doubleTap(otherKeysym, 2000, 50, 50)), "");
            }
        }
    }
    EXPECT_EQ(ModifierKeySyms::keyOf(KeySym::superR), ModifierKey::rightCommand);
    EXPECT_EQ(ModifierKeySyms::keyOf(KeySym::altL), ModifierKey::leftOption);
    EXPECT_EQ(ModifierKeySyms::keyOf(KeySym::controlR), ModifierKey::rightControl);
    EXPECT_EQ(ModifierKeySyms::keyOf(KeySym::capsLock), std::nullopt);
}

TEST(TriggerMachine, PasteAndEscape)
{
    struct KeyCase {
        const char* name;
        KeyEvent event;
        const char* expected;
    };
    const KeyCase cases[] = {
        {"Ctrl+V", key(KeySym::v, KeyMod::control), "paste"},
        {"Ctrl+Shift+V", key(KeySym::v, KeyMod::control | KeyMod::shift), "paste"},
        {"Ctrl+Alt+V", key(KeySym::v, KeyMod::control | KeyMod::alt), ""},
        {"Ctrl+Super+V", key(KeySym::v, KeyMod::control | KeyMod::super), ""},
        {"Super+V", key(KeySym::v, KeyMod::super), ""},
        {"V", key(KeySym::v), ""},
        {"Escape", key(KeySym::escape), "escape"},
        {"Ctrl+Alt+Super+Shift+Escape", key(KeySym::escape, 0xf), "escape"},
        {"Ctrl+A", key(a, KeyMod::control), ""},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        TriggerMachine machine;
        // Each key also drops a waiting first tap, so the next pair of taps
        // starts over.
        const std::vector<Step> steps = join({{{1000, down(KeySym::superR)}, {1050, up(KeySym::superR)}},
                                              {{1080, c.event}},
                                              {{1100, down(KeySym::superR)}, {1150, up(KeySym::superR)}}});
        const QString expected = QString("tap %1 tap").arg(c.expected).simplified();
        EXPECT_EQ(trace(machine, steps), expected);
    }
}

TEST(TriggerMachine, ResetForgetsKeyStateButKeepsHoldStart)
{
    TriggerMachine machine;
    machine.handle(down(KeySym::superR), 1000);
    machine.handle(up(KeySym::superR), 1050);
    machine.handle(down(KeySym::superR), 1100);
    machine.handle(key(a, KeyMod::super), 1120);
    ASSERT_TRUE(machine.isDown());
    ASSERT_TRUE(machine.otherKeyDuringHold());

    machine.reset();
    EXPECT_FALSE(machine.isDown());
    EXPECT_FALSE(machine.otherKeyDuringHold());
    EXPECT_EQ(machine.lastCleanTap(), std::nullopt);
    EXPECT_EQ(machine.holdStart(), 1100);
    // The release of the key held across the reset is no tap.
    EXPECT_FALSE(machine.handle(up(KeySym::superR), 1150).tap);
}
