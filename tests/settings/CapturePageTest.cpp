// The Capture page over a real settings file: what a fresh install shows,
// what each control stores, and the rows that follow the mode.
#include "settings/CapturePage.h"
#include "settings/SettingsFixture.h"
#include "settings/SettingsGroup.h"
#include "settings/SettingsRow.h"

#include <QCheckBox>
#include <QComboBox>

namespace tolvan {
namespace {

class CapturePageTest : public test::SettingsFixture {
protected:
    static QStringList titles(const SettingsGroup& group)
    {
        QStringList t;
        for (QWidget* r : group.rows())
            if (!r->isHidden())
                t.append(static_cast<SettingsRow*>(r)->titleLabel()->text());
        return t;
    }
    static QCheckBox* switchOf(const SettingsGroup& group, const QString& title)
    {
        for (QWidget* r : group.rows())
            if (static_cast<SettingsRow*>(r)->titleLabel()->text() == title)
                return qobject_cast<QCheckBox*>(static_cast<SettingsRow*>(r)->control());
        return nullptr;
    }
    CapturePage page{prefs, [this] { ++triggerChanges; }};
};

TEST_F(CapturePageTest, FreshInstallHasEverySwitchOnButTheShutter)
{
    EXPECT_EQ(titles(*page.selectionGroup()),
              (QStringList{"A click without dragging takes", "Show the loupe",
                           "Highlight the element under the pointer"}));
    EXPECT_EQ(page.findChild<QComboBox*>(QStringLiteral("clickTakes"))->currentText(),
              QStringLiteral("The window under the pointer"));
    EXPECT_TRUE(switchOf(*page.selectionGroup(), "Show the loupe")->isChecked());
    EXPECT_TRUE(switchOf(*page.selectionGroup(), "Highlight the element under the pointer")->isChecked());
    EXPECT_FALSE(switchOf(*page.afterGroup(), "Shutter sound")->isChecked());
}

TEST_F(CapturePageTest, AfterCaptureFollowsTheMode)
{
    EXPECT_EQ(titles(*page.afterGroup()), QStringList{"Shutter sound"});
    prefs.setModeRaw(QStringLiteral("review"));
    EXPECT_EQ(titles(*page.afterGroup()), (QStringList{"Add the image's text", "Shutter sound"}));
    QCheckBox* text = switchOf(*page.afterGroup(), "Add the image's text");
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->isChecked());
    text->click();
    EXPECT_FALSE(prefs.textFromImage());
    // One setting for both modes: the build wording shows the same value.
    prefs.setModeRaw(QStringLiteral("Review"));
    EXPECT_EQ(titles(*page.afterGroup()), QStringList{"Shutter sound"});
    std::unique_ptr<SettingsRow> agentRow(CapturePage::imageTextRow(prefs));
    EXPECT_EQ(agentRow->titleLabel()->text(), QStringLiteral("Add the image's text for the agent"));
    EXPECT_FALSE(qobject_cast<QCheckBox*>(agentRow->control())->isChecked());
    prefs.setTextFromImage(true);
    EXPECT_TRUE(qobject_cast<QCheckBox*>(agentRow->control())->isChecked());
}

TEST_F(CapturePageTest, ControlsStoreAndOnlyTheHighlightRestartsTheKeys)
{
    auto* click = page.findChild<QComboBox*>(QStringLiteral("clickTakes"));
    click->setCurrentIndex(1);
    EXPECT_EQ(click->currentText(), QStringLiteral("The whole screen"));
    EXPECT_FALSE(prefs.clickTakesWindow());
    click->setCurrentIndex(0);
    EXPECT_TRUE(prefs.clickTakesWindow());
    prefs.setClickTakesWindow(false); // changed elsewhere: the picker follows
    EXPECT_EQ(click->currentIndex(), 1);

    switchOf(*page.selectionGroup(), "Show the loupe")->click();
    EXPECT_FALSE(prefs.showLoupe());
    switchOf(*page.afterGroup(), "Shutter sound")->click();
    EXPECT_TRUE(prefs.playSound());
    EXPECT_EQ(triggerChanges, 0);

    QCheckBox* smart = switchOf(*page.selectionGroup(), "Highlight the element under the pointer");
    smart->click();
    EXPECT_FALSE(prefs.smartBox());
    EXPECT_EQ(triggerChanges, 1);
    smart->click();
    EXPECT_TRUE(prefs.smartBox());
    EXPECT_EQ(triggerChanges, 2);
    // A change made elsewhere shows without calling anything.
    prefs.setSmartBox(false);
    EXPECT_FALSE(smart->isChecked());
    EXPECT_EQ(triggerChanges, 2);
}

} // namespace
} // namespace tolvan
