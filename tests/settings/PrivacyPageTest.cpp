#include "settings/PrivacyPage.h"

#include "SettingsFixture.h"
#include "settings/PrivacyFact.h"
#include "settings/SettingsGroup.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>

namespace tolvan::test {
namespace {

using State = PermissionStatusRow::State;

class PrivacyPageTest : public SettingsFixture {
protected:
    static PrivacyPage& page(SettingsView& view) { return *qobject_cast<PrivacyPage*>(view.content()); }
    static QPushButton* button(QMessageBox* box, const QString& text)
    {
        for (QAbstractButton* b : box->buttons())
            if (b->text() == text)
                return qobject_cast<QPushButton*>(b);
        return nullptr;
    }
    static QStringList facts(PrivacyPage& privacy)
    {
        QStringList texts;
        for (PrivacyFact* fact : privacy.findChildren<PrivacyFact*>())
            for (QLabel* label : fact->findChildren<QLabel*>())
                texts << label->text();
        return texts;
    }
};

TEST(PrivacyPageRules, ScreenStateAndAllowTitle)
{
    EXPECT_EQ(PrivacyPage::screenState(false, false), State::off);
    EXPECT_EQ(PrivacyPage::screenState(false, true), State::off);
    EXPECT_EQ(PrivacyPage::screenState(true, false), State::on);
    EXPECT_EQ(PrivacyPage::screenState(true, true), State::needsRestart);
    EXPECT_EQ(PrivacyPage::allowTitle(false), QStringLiteral("Allow…"));
    EXPECT_EQ(PrivacyPage::allowTitle(true), QStringLiteral("Open system settings…"));
}

TEST_F(PrivacyPageTest, ReviewCheckOffNeedsConfirmation)
{
    prefs.setModeRaw(QStringLiteral("review"));
    SettingsView view(sources(), SettingsView::Page::privacy);
    view.show();
    settle();
    PrivacyPage& privacy = page(view);
    auto* titles = privacy.findChild<QCheckBox*>(QStringLiteral("sendWindowTitles"));
    ASSERT_NE(titles, nullptr);
    EXPECT_FALSE(titles->isChecked());

    privacy.secretsSwitch()->click();
    QMessageBox* box = privacy.confirmation();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("Send screenshots without the check?"));
    EXPECT_TRUE(view.state().confirmSecretsOff);
    EXPECT_TRUE(privacy.secretsSwitch()->isChecked()); // stays on while asking
    EXPECT_TRUE(prefs.reviewRedactSecrets());
    button(box, QStringLiteral("Keep it on"))->click();
    settle();
    EXPECT_TRUE(prefs.reviewRedactSecrets());
    EXPECT_TRUE(privacy.secretsSwitch()->isChecked());
    EXPECT_FALSE(view.state().confirmSecretsOff);

    privacy.secretsSwitch()->click();
    box = privacy.confirmation();
    ASSERT_NE(box, nullptr);
    button(box, QStringLiteral("Turn it off"))->click();
    settle();
    EXPECT_FALSE(prefs.reviewRedactSecrets());
    EXPECT_FALSE(privacy.secretsSwitch()->isChecked());

    privacy.secretsSwitch()->click(); // on again: at once, no question
    EXPECT_EQ(privacy.confirmation(), nullptr);
    EXPECT_TRUE(prefs.reviewRedactSecrets());
    EXPECT_TRUE(prefs.redactSecrets());
}

TEST_F(PrivacyPageTest, BuildCheckOffAtOnceAndFactsAlike)
{
    SettingsView view(sources(), SettingsView::Page::privacy);
    view.show();
    settle();
    PrivacyPage& privacy = page(view);
    EXPECT_EQ(privacy.findChild<QWidget*>(QStringLiteral("windowTitlesRow")), nullptr);
    privacy.secretsSwitch()->click();
    EXPECT_EQ(privacy.confirmation(), nullptr);
    EXPECT_FALSE(prefs.redactSecrets());
    EXPECT_TRUE(prefs.reviewRedactSecrets());
    const QStringList buildFacts = facts(privacy);
    EXPECT_EQ(buildFacts.size() >= 6, true);

    prefs.setModeRaw(QStringLiteral("review")); // switched while open
    settle();
    EXPECT_NE(privacy.findChild<QWidget*>(QStringLiteral("windowTitlesRow")), nullptr);
    EXPECT_TRUE(privacy.secretsSwitch()->isChecked()); // the review value
    EXPECT_EQ(facts(privacy), buildFacts);
}

TEST_F(PrivacyPageTest, RowsFollowTheWatcher)
{
    SettingsView view(sources(), SettingsView::Page::privacy);
    view.show();
    settle();
    PrivacyPage& privacy = page(view);
    EXPECT_EQ(privacy.keysRow()->state(), State::off);
    EXPECT_EQ(privacy.keysRow()->allowButton()->text(), QStringLiteral("Allow…"));
    EXPECT_FALSE(privacy.permissionsGroup()->footer()->isHidden());

    prefs.setAskedAccessibility(true);
    prefs.setAskedScreenRecording(true);
    EXPECT_EQ(privacy.keysRow()->allowButton()->text(), QStringLiteral("Open system settings…"));
    EXPECT_EQ(privacy.screenRow()->allowButton()->text(), QStringLiteral("Open system settings…"));
    EXPECT_EQ(privacy.microphoneRow()->allowButton()->text(), QStringLiteral("Allow…"));

    probe->keys = probe->screen = true;
    watcher->refresh();
    settle();
    EXPECT_EQ(privacy.keysRow()->state(), State::on);
    EXPECT_EQ(privacy.screenRow()->state(), State::on);
    EXPECT_EQ(privacy.microphoneRow()->state(), State::off);
    EXPECT_TRUE(privacy.permissionsGroup()->footer()->isHidden());

    // A restart keeps the "asked" record.
    SettingsView again(sources(), SettingsView::Page::privacy);
    probe->keys = false;
    watcher->refresh();
    EXPECT_EQ(page(again).keysRow()->allowButton()->text(), QStringLiteral("Open system settings…"));
}

TEST_F(PrivacyPageTest, PicturesInBothPalettesAndModes)
{
    const QPalette before = QApplication::palette();
    for (const bool dark : {false, true}) {
        QApplication::setPalette(settingsPalette(dark));
        for (const char* mode : {"build", "review"}) {
            prefs.setModeRaw(QString::fromLatin1(mode));
            probe->keys = probe->screen = QString::fromLatin1(mode) == QStringLiteral("review");
            watcher->refresh();
            SettingsView view(sources(), SettingsView::Page::privacy);
            view.setAutoFillBackground(true);
            view.resize(900, 1000);
            picture(view, QStringLiteral("privacy-%1-%2").arg(QString::fromLatin1(mode),
                                                               dark ? QStringLiteral("dark") : QStringLiteral("light")));
        }
    }
    QApplication::setPalette(before);
}

} // namespace
} // namespace tolvan::test
