#include "settings/GeneralPage.h"

#include "SettingsFixture.h"
#include "core/Notify.h"
#include "core/PrivateBus.h"
#include "settings/SettingsGroup.h"
#include "settings/SettingsRow.h"
#include "support/WaitUntil.h"
#include "ui/Toggle.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace tolvan::test {
namespace {

class GeneralPageTest : public SettingsFixture {
protected:
    QTemporaryDir home;
    QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    QByteArray oldDesktop = qgetenv("XDG_CURRENT_DESKTOP");
    bool hidden = false;
    int relaunches = 0;
    int applies = 0;

    GeneralPageTest()
    {
        qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
        qputenv("XDG_CURRENT_DESKTOP", "junk:;:");
    }
    ~GeneralPageTest() override
    {
        qputenv("XDG_CONFIG_HOME", oldConfig);
        qputenv("XDG_CURRENT_DESKTOP", oldDesktop);
    }

    SettingsView::Sources generalSources(Notify* notify = nullptr)
    {
        SettingsView::Sources s = sources();
        s.notify = notify;
        s.iconHidden = [this] { return hidden; };
        s.applyIconPlace = [this] { ++applies; };
        s.actions.onRelaunch = [this] { ++relaunches; };
        return s;
    }
    static GeneralPage& page(SettingsView& view) { return *qobject_cast<GeneralPage*>(view.content()); }
    static QString detail(SettingsRow* row)
    {
        return row->detailLabel() && row->detailLabel()->isVisible() ? row->detailLabel()->text() : QString();
    }
    QString autostart() const { return home.filePath(QStringLiteral("autostart/tolvan.desktop")); }
};

TEST_F(GeneralPageTest, ReviewPickedChangesOnlyTheTwoSettings)
{
    SettingsView view(generalSources(), std::nullopt);
    view.show();
    settle();
    ASSERT_EQ(view.page(), SettingsView::Page::general);
    GeneralPage& general = page(view);
    EXPECT_EQ(detail(general.modeRow()), QStringLiteral("I make a project and give screenshots to an AI agent"));
    general.modePicker()->button(int(AppMode::review))->click();
    settle();
    EXPECT_EQ(prefs.mode(), AppMode::review);
    EXPECT_TRUE(prefs.modeChosen());
    EXPECT_EQ(detail(general.modeRow()), QStringLiteral("I check someone's work and send edits"));
    EXPECT_EQ(view.page(), SettingsView::Page::general);
    for (const auto gone : {SettingsView::Page::agent, SettingsView::Page::project, SettingsView::Page::reviewers})
        EXPECT_FALSE(view.pages().contains(gone));

    // The name is stored as typed: no trimming, no limit.
    general.nameField()->setMaxLength(20000);
    const QString typed = QStringLiteral(" Ann ") + QString(10000, QLatin1Char('n'));
    QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, typed);
    QCoreApplication::sendEvent(general.nameField(), &key);
    EXPECT_EQ(prefs.reviewerName(), typed);
}

TEST_F(GeneralPageTest, OpenAtLoginShowsTheRealEntry)
{
    SettingsView view(generalSources(), SettingsView::Page::general);
    view.show();
    settle();
    Toggle* login = page(view).loginSwitch();
    EXPECT_FALSE(login->isChecked());
    login->click();
    EXPECT_TRUE(QFile::exists(autostart()));
    EXPECT_TRUE(login->isChecked());
    EXPECT_TRUE(view.state().openAtLogin);

    // Removed while the window was closed: off when the page shows again.
    view.hide();
    QFile::remove(autostart());
    view.show();
    settle();
    EXPECT_FALSE(page(view).loginSwitch()->isChecked());

    // A folder that cannot be written: flipping on leaves the switch off.
    ASSERT_TRUE(QDir(home.filePath(QStringLiteral("autostart"))).removeRecursively());
    QFile blocker(home.filePath(QStringLiteral("autostart")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    page(view).loginSwitch()->click();
    EXPECT_FALSE(page(view).loginSwitch()->isChecked());
    EXPECT_TRUE(page(view).loginSwitch()->isEnabled()); // never disabled
}

TEST_F(GeneralPageTest, IconDetailFollowsPlaceAndTray)
{
    struct Case {
        const char* place;
        bool hidden;
        const char* text;
    };
    const char* taskbar = "A click on the taskbar icon opens the menu; a right click gives the quick ways.";
    const char* noRoom = "Right now the system has hidden the icon: the tray has no room for it.";
    const Case cases[] = {{"dock", false, taskbar}, {"both", true, taskbar},   {"menuBar", true, noRoom},
                          {"menuBar", false, ""},   {"junk", true, noRoom},    {"", false, ""}};
    for (const Case& c : cases)
        EXPECT_EQ(GeneralPage::iconDetail(QString::fromLatin1(c.place), c.hidden), QString::fromUtf8(c.text))
            << c.place << c.hidden;

    // Back to the tray: the icon is not embedded yet when the choice is made,
    // and the row catches up once the tray has it, without reopening.
    prefs.setIconPlaceRaw(QStringLiteral("dock"));
    SettingsView view(generalSources(), SettingsView::Page::general);
    view.show();
    settle();
    GeneralPage& general = page(view);
    EXPECT_EQ(detail(general.iconRow()), QString::fromUtf8(taskbar));
    hidden = true;
    general.iconPicker()->setCurrentIndex(0);
    emit general.iconPicker()->activated(0);
    EXPECT_EQ(prefs.iconPlaceRaw(), QStringLiteral("menuBar"));
    EXPECT_EQ(applies, 1);
    EXPECT_EQ(detail(general.iconRow()), QString::fromUtf8(noRoom));
    hidden = false;
    EXPECT_TRUE(waitUntil([&] { return detail(general.iconRow()).isEmpty(); }, 2000));
}

TEST_F(GeneralPageTest, NotificationsFollowTheService)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isValid());
    Notify notify(bus.connection());
    SettingsView view(generalSources(&notify), SettingsView::Page::general);
    GeneralPage& general = page(view);
    auto* row = static_cast<SettingsRow*>(general.notificationsGroup()->rows().first());
    EXPECT_EQ(row->titleLabel()->text(), QStringLiteral("Notifications are off"));
    EXPECT_EQ(row->detailLabel()->text(), QStringLiteral("Tolvan tells you when speech recognition is ready, "
                                                         "when edits arrive and when a new version is out."));
    EXPECT_EQ(general.notificationButton()->text(), QStringLiteral("Allow…"));
    // Shown: the service is asked again; no server on this bus means off,
    // and a desktop with no known notification settings gets no button.
    view.show();
    ASSERT_TRUE(waitUntil([&] { return notify.allowed().has_value(); }));
    settle();
    EXPECT_EQ(row->titleLabel()->text(), QStringLiteral("Notifications are off"));
    EXPECT_FALSE(general.notificationButton()->isVisible());
}

TEST_F(GeneralPageTest, LanguageNeedsARestartOnlyWhenNotRunning)
{
    SettingsView view(generalSources(), SettingsView::Page::general);
    view.show();
    settle();
    GeneralPage& general = page(view);
    QWidget* restart = general.languageGroup()->rows().last();
    QComboBox* picker = general.languagePicker();
    EXPECT_EQ(picker->itemText(1), QStringLiteral("English"));
    EXPECT_EQ(picker->itemText(2), QStringLiteral("Русский"));
    picker->setCurrentIndex(1); // English while English runs
    EXPECT_FALSE(restart->isVisible());
    EXPECT_EQ(currentAppLanguage(prefs), AppLanguage::english);
    picker->setCurrentIndex(2);
    EXPECT_TRUE(restart->isVisible());
    EXPECT_EQ(currentAppLanguage(prefs), AppLanguage::russian);
    EXPECT_EQ(view.state().language, AppLanguage::russian);
    restart->findChild<QPushButton*>()->click();
    EXPECT_EQ(relaunches, 1);
}

TEST_F(GeneralPageTest, PicturesInBothPalettes)
{
    const QPalette before = QApplication::palette();
    for (const bool dark : {false, true}) {
        QApplication::setPalette(settingsPalette(dark));
        SettingsView view(generalSources(), SettingsView::Page::general);
        view.setAutoFillBackground(true);
        view.resize(900, 900);
        picture(view, dark ? QStringLiteral("general-dark") : QStringLiteral("general-light"));
    }
    QApplication::setPalette(before);
}

} // namespace
} // namespace tolvan::test
