#include "core/HotKeyChoice.h"
#include "core/ModifierKey.h"
#include "core/Trigger.h"

#include <gtest/gtest.h>

using namespace tolvan;

namespace {

TEST(ModifierKeyTest, NineKeysInOrderWithRawValuesAndLinuxNames)
{
    struct Case {
        ModifierKey key;
        const char* raw;
        const char* name;
    };
    const Case cases[] = {
        {ModifierKey::leftControl, "leftControl", "left Ctrl"},
        {ModifierKey::rightControl, "rightControl", "right Ctrl"},
        {ModifierKey::leftShift, "leftShift", "left Shift"},
        {ModifierKey::rightShift, "rightShift", "right Shift"},
        {ModifierKey::leftCommand, "leftCommand", "left Super"},
        {ModifierKey::rightCommand, "rightCommand", "right Super"},
        {ModifierKey::leftOption, "leftOption", "left Alt"},
        {ModifierKey::rightOption, "rightOption", "right Alt"},
        {ModifierKey::fn, "fn", "fn"},
    };
    ASSERT_EQ(std::size(cases), allModifierKeys.size());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(allModifierKeys[i], c.key) << c.raw;
        EXPECT_EQ(toString(c.key), c.raw);
        EXPECT_EQ(fromString<ModifierKey>(QString(c.raw)), c.key);
        EXPECT_EQ(displayName(c.key), c.name);
    }
}

TEST(ModifierKeyTest, OnlyExactRawValuesNameAKey)
{
    for (const char* text : {"", "RightCommand", "rightcommand", " rightCommand", "rightCommand ", "Fn", "super"})
        EXPECT_EQ(fromString<ModifierKey>(QString(text)), std::nullopt) << '"' << text << '"';
}

TEST(TriggerTest, EqualityAndLogName)
{
    EXPECT_EQ(Trigger::doubleTap(ModifierKey::rightCommand), Trigger::doubleTap(ModifierKey::rightCommand));
    EXPECT_NE(Trigger::doubleTap(ModifierKey::rightCommand), Trigger::singleTap(ModifierKey::rightCommand));
    EXPECT_NE(Trigger::doubleTap(ModifierKey::rightCommand), Trigger::doubleTap(ModifierKey::leftCommand));
    EXPECT_EQ(Trigger{}, Trigger::doubleTap(ModifierKey::rightCommand));

    EXPECT_EQ(Trigger::doubleTap(ModifierKey::rightCommand).logName(), "doubleTap(rightCommand)");
    EXPECT_EQ(Trigger::singleTap(ModifierKey::leftOption).logName(), "singleTap(leftOption)");
    EXPECT_EQ(Trigger::singleTap(ModifierKey::fn).logName(), "singleTap(fn)");
    EXPECT_TRUE(Trigger::doubleTap(ModifierKey::fn).isDoubleTap());
    EXPECT_FALSE(Trigger::singleTap(ModifierKey::fn).isDoubleTap());
}

TEST(HotKeyChoiceTest, FourChoicesWithRawValuesAndShortcuts)
{
    struct Case {
        HotKeyChoice choice;
        const char* raw;
        const char* shown;
    };
    const Case cases[] = {
        {HotKeyChoice::optionCommandN, "optionCommandN", "Alt+Super+N"},
        {HotKeyChoice::controlOptionCommandN, "controlOptionCommandN", "Ctrl+Alt+Super+N"},
        {HotKeyChoice::controlCommandN, "controlCommandN", "Ctrl+Super+N"},
        {HotKeyChoice::off, "off", "Off"},
    };
    ASSERT_EQ(std::size(cases), allHotKeyChoices.size());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(allHotKeyChoices[i], c.choice) << c.raw;
        EXPECT_EQ(toString(c.choice), c.raw);
        EXPECT_EQ(fromString<HotKeyChoice>(QString(c.raw)), c.choice);
        EXPECT_EQ(displayText(c.choice), c.shown);
    }
    for (const char* text : {"", "Off", "commandN", "optionCommandN "})
        EXPECT_EQ(fromString<HotKeyChoice>(QString(text)), std::nullopt) << '"' << text << '"';
}

} // namespace
