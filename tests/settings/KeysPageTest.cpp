#include "settings/KeysPage.h"

#include "SettingsFixture.h"
#include "settings/SettingsGroup.h"
#include "ui/KeyCap.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>

namespace tolvan::test {
namespace {

class KeysPageTest : public SettingsFixture {
protected:
    static KeysPage& page(SettingsView& view) { return *qobject_cast<KeysPage*>(view.content()); }
    static void pick(QComboBox* picker, const QString& data)
    {
        const int index = picker->findData(data);
        ASSERT_GE(index, 0) << data.toStdString();
        picker->setCurrentIndex(index);
        emit picker->activated(index);
    }
    static QStringList items(QComboBox* picker)
    {
        QStringList texts;
        for (int i = 0; i < picker->count(); ++i)
            texts << picker->itemText(i);
        return texts;
    }
};

TEST(KeysPageRules, DeleteKeyMovesOnlyOnCollision)
{
    using K = ModifierKey;
    EXPECT_EQ(KeysPage::deleteKeyAfter(K::rightOption, QStringLiteral("rightOption")), QStringLiteral("leftControl"));
    EXPECT_EQ(KeysPage::deleteKeyAfter(K::leftControl, QStringLiteral("leftControl")), QStringLiteral("rightControl"));
    EXPECT_EQ(KeysPage::deleteKeyAfter(K::leftShift, QStringLiteral("rightOption")), std::nullopt);
    for (const char* raw : {"", "RightCommand", "junk"})
        EXPECT_EQ(KeysPage::deleteKeyAfter(K::rightOption, QString::fromLatin1(raw)), std::nullopt) << raw;
    EXPECT_EQ(KeysPage::worksNowText(Trigger::doubleTap(K::rightCommand)), QStringLiteral("Works now: right Super ×2"));
    EXPECT_EQ(KeysPage::worksNowText(Trigger::singleTap(K::rightCommand)), QStringLiteral("Works now: right Super"));
    EXPECT_EQ(KeysPage::deleteLogLine(std::nullopt), QStringLiteral("delete key → off"));
    EXPECT_EQ(KeysPage::deleteLogLine(Trigger::doubleTap(K::leftControl)),
              QStringLiteral("delete key → doubleTap(leftControl)"));
    const std::pair<K, const char*> caps[] = {{K::leftControl, "Ctrl|left"}, {K::rightShift, "Shift|right"},
                                              {K::leftCommand, "Super|left"}, {K::rightOption, "Alt|right"},
                                              {K::fn, "fn|"}};
    for (const auto& [key, text] : caps)
        EXPECT_EQ(keyCapSymbol(key) + QLatin1Char('|') + sideCaption(key), QString::fromLatin1(text));
}

TEST_F(KeysPageTest, TriggerOnTheDeleteKeyMovesIt)
{
    SettingsView view(sources(), SettingsView::Page::keys);
    view.show();
    settle();
    KeysPage& keys = page(view);
    pick(keys.triggerPicker(), QStringLiteral("rightOption"));
    EXPECT_EQ(prefs.trigger().key, ModifierKey::rightOption);
    EXPECT_EQ(prefs.deleteKey(), ModifierKey::leftControl);
    EXPECT_TRUE(prefs.deleteIsDoubleTap());
    EXPECT_EQ(triggerChanges, 1);
    EXPECT_EQ(items(keys.deletePicker()),
              (QStringList{"Off", "left Ctrl", "right Ctrl", "left Shift", "right Shift", "left Super", "right Super",
                           "left Alt", "fn"}));
    EXPECT_EQ(keys.deletePicker()->currentText(), QStringLiteral("left Ctrl"));

    pick(keys.triggerPicker(), QStringLiteral("leftControl"));
    EXPECT_EQ(prefs.deleteKey(), ModifierKey::rightControl);

    pick(keys.deletePicker(), QString()); // Off
    EXPECT_EQ(prefs.deleteKeyRaw(), QString());
    EXPECT_FALSE(keys.deleteTaps()->button(1)->parentWidget()->isEnabled());
    EXPECT_EQ(triggerChanges, 3);

    pick(keys.notePicker(), QStringLiteral("off"));
    EXPECT_EQ(prefs.noteHotKey(), HotKeyChoice::off);
    EXPECT_EQ(triggerChanges, 4);
}

TEST_F(KeysPageTest, SingleTapAndWorksNowFooter)
{
    SettingsView view(sources(), SettingsView::Page::keys);
    view.show();
    settle();
    KeysPage& keys = page(view);
    EXPECT_EQ(keys.illustration()->findChildren<KeyCap*>().size(), 2);
    EXPECT_TRUE(keys.triggerGroup()->footer()->isHidden());
    keys.triggerTaps()->button(0)->click();
    EXPECT_FALSE(prefs.triggerIsDoubleTap());
    settle();
    EXPECT_EQ(keys.illustration()->findChildren<KeyCap*>().size(), 1);

    probe->keys = true; // granted while the page is open
    watcher->refresh();
    EXPECT_FALSE(keys.triggerGroup()->footer()->isHidden());
    EXPECT_TRUE(keys.triggerGroup()->footer()->text().endsWith(QStringLiteral("Works now: right Super")));
}

TEST_F(KeysPageTest, BadStoredKeysShowTheDefaults)
{
    for (const char* raw : {"RightCommand", "", "fn"}) {
        prefs.setTriggerKeyRaw(QString::fromLatin1(raw));
        prefs.setDeleteKeyRaw(QStringLiteral("junk"));
        prefs.setNoteHotKeyRaw(QStringLiteral("junk"));
        SettingsView view(sources(), SettingsView::Page::keys);
        KeysPage& keys = page(view);
        const QString shown = QString::fromLatin1(raw) == QStringLiteral("fn") ? QStringLiteral("fn")
                                                                                : QStringLiteral("right Super");
        EXPECT_EQ(keys.triggerPicker()->currentText(), shown) << raw;
        EXPECT_EQ(keys.deletePicker()->currentText(), QStringLiteral("Off"));
        EXPECT_EQ(keys.notePicker()->currentIndex(), 0);
    }
}

TEST_F(KeysPageTest, PicturesInBothPalettes)
{
    probe->keys = true;
    watcher->refresh();
    const QPalette before = QApplication::palette();
    for (const bool dark : {false, true}) {
        QApplication::setPalette(settingsPalette(dark));
        SettingsView view(sources(), SettingsView::Page::keys);
        view.setAutoFillBackground(true);
        view.resize(900, 700);
        picture(view, dark ? QStringLiteral("keys-dark") : QStringLiteral("keys-light"));
        for (KeyCap* cap : page(view).illustration()->findChildren<KeyCap*>())
            EXPECT_EQ(cap->size(), QSize(50, 42));
    }
    QApplication::setPalette(before);
}

} // namespace
} // namespace tolvan::test
