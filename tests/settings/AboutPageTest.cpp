#include "settings/AboutPage.h"

#include "core/BuildInfo.h"

#include "SettingsFixture.h"
#include "capture/BlankImageCheck.h"
#include "core/LogFile.h"
#include "core/Notify.h"
#include "settings/DividedRows.h"
#include "settings/SettingsGroup.h"
#include "settings/SettingsRow.h"
#include "support/LoopbackServer.h"
#include "support/ScopedEnv.h"
#include "support/WaitUntil.h"

#include <QCheckBox>
#include <QDBusConnection>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

namespace tolvan::test {
namespace {

// Receives what QDesktopServices would hand to the desktop.
class UrlCatcher : public QObject {
    Q_OBJECT

public:
    explicit UrlCatcher(QStringList schemes) : m_schemes(std::move(schemes))
    {
        for (const QString& scheme : m_schemes)
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~UrlCatcher() override
    {
        for (const QString& scheme : m_schemes)
            QDesktopServices::unsetUrlHandler(scheme);
    }

    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened.append(url); }

private:
    QStringList m_schemes;
};

QByteArray appcast(const QByteArray& display)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<rss version=\"2.0\" xmlns:release=\"urn:tolvan:release\">"
           "<channel><title>Tolvan</title><item><title>Tolvan "
           + display + "</title><link>https://tolvan.example/releases/" + display + "</link><release:version>900"
           + "</release:version><release:shortVersionString>" + display
           + "</release:shortVersionString></item></channel></rss>\n";
}

QStringList shownTitles(SettingsGroup* group)
{
    QStringList titles;
    for (QWidget* row : group->rows())
        if (!row->isHidden())
            if (auto* settingsRow = qobject_cast<SettingsRow*>(row))
                titles << settingsRow->titleLabel()->text();
    return titles;
}

class AboutPageTest : public SettingsFixture {
protected:
    // Never refreshed: nothing is posted.
    Notify notify{QDBusConnection(QString())};
    LoopbackServer server;
    int feedbackCalls = 0;
    int welcomeCalls = 0;
    int removeCalls = 0;

    SettingsView::Sources aboutSources(Updates* updates, bool feedback = true)
    {
        SettingsView::Sources s = sources();
        s.updates = updates;
        if (feedback)
            s.actions.showDeveloperFeedback = [this] { ++feedbackCalls; };
        s.actions.showWelcome = [this] { ++welcomeCalls; };
        s.removeProgram = [this] { ++removeCalls; };
        return s;
    }

    std::unique_ptr<Updates> updatesWithFeed()
    {
        return std::make_unique<Updates>(server.url(QStringLiteral("/appcast.xml")), QStringLiteral("1.4.2"), prefs,
                                         notify, clock);
    }

    static AboutPage& page(SettingsView& view) { return *qobject_cast<AboutPage*>(view.content()); }
    static QPushButton* button(QWidget& page, const char* name)
    {
        return page.findChild<QPushButton*>(QString::fromLatin1(name));
    }
    void grantScreen(bool granted)
    {
        probe->screen = granted;
        watcher->refresh();
    }
};

TEST(AboutPageRules, VersionLine)
{
    EXPECT_EQ(AboutPage::versionLine(QStringLiteral("1.2.3")), QStringLiteral("Version 1.2.3"));
    EXPECT_EQ(AboutPage::versionLine(QString()), QStringLiteral("Version ?"));
}

TEST(AboutPageRules, LicencesFileBesideTheProgramOrInTheDataFolders)
{
    QTemporaryDir root;
    const QString program = root.filePath(QStringLiteral("prefix/bin"));
    const QString dataHome = root.filePath(QStringLiteral("data"));
    QDir().mkpath(program);
    QDir().mkpath(dataHome);
    const ScopedEnv home("XDG_DATA_HOME", dataHome.toUtf8());
    const ScopedEnv dirs("XDG_DATA_DIRS", root.filePath(QStringLiteral("none")).toUtf8());
    const auto write = [](const QString& path) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write("notices\n") == 8;
    };

    EXPECT_EQ(AboutPage::acknowledgementsFile(program), QString()); // missing: nothing to open
    const QString inData = dataHome + QStringLiteral("/tolvan/Acknowledgements.txt");
    ASSERT_TRUE(write(inData));
    EXPECT_EQ(AboutPage::acknowledgementsFile(program), inData);
    const QString beside = root.filePath(QStringLiteral("prefix/share/tolvan/Acknowledgements.txt"));
    ASSERT_TRUE(write(beside));
    EXPECT_EQ(AboutPage::acknowledgementsFile(program), beside);
    // A folder of that name is no file.
    QFile::remove(beside);
    QFile::remove(inData);
    QDir().mkpath(inData);
    EXPECT_EQ(AboutPage::acknowledgementsFile(program), QString());
}

TEST_F(AboutPageTest, HelpRowsFollowTheScreenAndBlankShots)
{
    ASSERT_FALSE(BlankImageCheck::seen()) << "a blank shot earlier in this process";
    grantScreen(true);
    SettingsView view(aboutSources(nullptr), SettingsView::Page::about);
    view.show();
    settle();
    SettingsGroup* help = page(view).helpGroup();
    const QStringList five{QStringLiteral("Write to the developer"), QStringLiteral("First steps"),
                           QStringLiteral("Open-source licences"), QStringLiteral("Log"),
                           QStringLiteral("Remove Tolvan from this computer")};
    EXPECT_EQ(shownTitles(help), five);
    EXPECT_EQ(help->rowsView()->shownDividers().size(), 4);

    // Revoked while the page is open: the row comes without a click, and
    // goes again with the grant.
    QStringList six = five;
    six.insert(4, QStringLiteral("Check screen capture"));
    grantScreen(false);
    EXPECT_EQ(shownTitles(help), six);
    EXPECT_EQ(help->rowsView()->shownDividers().size(), 5);
    grantScreen(true);
    EXPECT_EQ(shownTitles(help), five);

    // A blank shot shows at the next redraw, here a return to the page.
    QImage clear(64, 64, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    ASSERT_TRUE(BlankImageCheck::isBlank(clear));
    view.showPage(QStringLiteral("general"));
    view.showPage(QStringLiteral("about"));
    settle();
    help = page(view).helpGroup();
    EXPECT_EQ(shownTitles(help), six);
    // Divided above and below.
    const QList<QWidget*> rows = help->rows();
    const QList<QWidget*> dividers = help->rowsView()->shownDividers();
    ASSERT_EQ(dividers.size(), 5);
    EXPECT_LT(dividers[3]->geometry().bottom(), page(view).captureCheckRow()->geometry().top() + 1);
    EXPECT_GT(dividers[4]->geometry().top(), page(view).captureCheckRow()->geometry().bottom() - 1);
}

TEST_F(AboutPageTest, HelpButtonsCallTheProgramAndOpenFiles)
{
    UrlCatcher catcher({QStringLiteral("file")});
    SettingsView view(aboutSources(nullptr), SettingsView::Page::about);
    view.show();
    settle();
    AboutPage& about = page(view);
    button(about, "writeToDeveloper")->click();
    button(about, "showWelcome")->click();
    button(about, "removeProgram")->click();
    EXPECT_EQ(std::tuple(feedbackCalls, welcomeCalls, removeCalls), std::tuple(1, 1, 1));

    const QString notices = AboutPage::acknowledgementsFile(QCoreApplication::applicationDirPath());
    ASSERT_FALSE(notices.isEmpty()) << "the build folder carries the notices";
    button(about, "showLicences")->click();
    button(about, "showLog")->click();
    EXPECT_EQ(catcher.opened, (QList<QUrl>{QUrl::fromLocalFile(notices), QUrl::fromLocalFile(LogFile::shared().path())}));
    // No file manager answers here: the log's folder opens instead.
    button(about, "sendLog")->click();
    EXPECT_TRUE(waitUntil([&] { return catcher.opened.size() == 3; }));
    EXPECT_EQ(catcher.opened.value(2), QUrl::fromLocalFile(QFileInfo(LogFile::shared().path()).absolutePath()));

    // Without the feedback form there is no row that pretends to write.
    SettingsView plain(aboutSources(nullptr, false), SettingsView::Page::about);
    EXPECT_EQ(button(page(plain), "writeToDeveloper"), nullptr);
    EXPECT_EQ(shownTitles(page(plain).helpGroup()).first(), QStringLiteral("First steps"));
}

TEST_F(AboutPageTest, CheckingSurvivesPageSwitchesThenOpensTheLog)
{
    UrlCatcher catcher({QStringLiteral("file")});
    grantScreen(false);
    SettingsView view(aboutSources(nullptr), SettingsView::Page::about);
    view.show();
    settle();
    QPushButton* check = page(view).captureCheckButton();
    EXPECT_EQ(check->text(), QStringLiteral("Check"));
    ASSERT_TRUE(check->isVisibleTo(&view));
    check->click();
    EXPECT_TRUE(view.state().checking);
    EXPECT_EQ(check->text(), QStringLiteral("Checking…"));
    EXPECT_FALSE(check->isEnabled());

    // The test's end is only heard through the event loop, so it cannot
    // have ended during these switches.
    view.showPage(QStringLiteral("keys"));
    view.showPage(QStringLiteral("about"));
    check = page(view).captureCheckButton();
    EXPECT_EQ(check->text(), QStringLiteral("Checking…"));
    EXPECT_FALSE(check->isEnabled());
    EXPECT_TRUE(catcher.opened.isEmpty());

    ASSERT_TRUE(waitUntil([&] { return !view.state().checking; }, 60000));
    EXPECT_EQ(check->text(), QStringLiteral("Check"));
    EXPECT_TRUE(check->isEnabled());
    EXPECT_EQ(catcher.opened, QList<QUrl>{QUrl::fromLocalFile(LogFile::shared().path())});
    QFile log(LogFile::shared().path());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("capture: diagnostics: "));
}

TEST_F(AboutPageTest, WithoutAReaderBothUpdateControlsAreOff)
{
    Updates none(QUrl(), QStringLiteral("1.4.2"), prefs, notify, clock);
    for (Updates* updates : {&none, static_cast<Updates*>(nullptr)}) {
        SettingsView view(aboutSources(updates), SettingsView::Page::about);
        AboutPage& about = page(view);
        EXPECT_FALSE(about.automaticSwitch()->isChecked());
        EXPECT_FALSE(about.automaticSwitch()->isEnabled());
        EXPECT_FALSE(about.checkNowButton()->isEnabled());
        ASSERT_NE(about.newVersionRow()->detailLabel(), nullptr);
        EXPECT_EQ(about.newVersionRow()->detailLabel()->text(), AboutPage::noUpdaterText(BuildInfo::isDebugBuild()));
    }
    // Only a debug build blames itself.
    EXPECT_EQ(AboutPage::noUpdaterText(true), QStringLiteral("Debug builds do not update themselves."));
    EXPECT_EQ(AboutPage::noUpdaterText(false), QStringLiteral("This build does not update itself."));
#ifdef NDEBUG
    EXPECT_FALSE(BuildInfo::isDebugBuild());
#else
    EXPECT_TRUE(BuildInfo::isDebugBuild());
#endif
}

TEST_F(AboutPageTest, WithAReaderTheSwitchAndCheckFollowTheService)
{
    server.answer(200, appcast("2.0"));
    const auto updates = updatesWithFeed();
    SettingsView view(aboutSources(updates.get()), SettingsView::Page::about);
    AboutPage& about = page(view);
    EXPECT_EQ(about.newVersionRow()->detailLabel(), nullptr);
    EXPECT_TRUE(about.automaticSwitch()->isEnabled());
    EXPECT_TRUE(about.automaticSwitch()->isChecked());
    about.automaticSwitch()->click();
    EXPECT_FALSE(updates->automaticChecks());
    EXPECT_FALSE(about.automaticSwitch()->isChecked());
    updates->setAutomaticChecks(true); // from elsewhere: the switch follows
    EXPECT_TRUE(about.automaticSwitch()->isChecked());

    std::optional<Updates::Answer> answer;
    QObject::connect(updates.get(), &Updates::answered, [&](const Updates::Answer& a) { answer = a; });
    ASSERT_TRUE(about.checkNowButton()->isEnabled());
    about.checkNowButton()->click();
    EXPECT_FALSE(about.checkNowButton()->isEnabled()); // reading
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_TRUE(about.checkNowButton()->isEnabled());
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(answer->outcome, Updates::Answer::Outcome::newer);
}

TEST_F(AboutPageTest, UpdateAnswerBoxOffersThePageOnlyForANewerVersion)
{
    UrlCatcher catcher({QStringLiteral("https")});
    using Outcome = Updates::Answer::Outcome;
    const QUrl releases(QStringLiteral("https://tolvan.example/releases/2.0"));
    struct Case {
        Updates::Answer answer;
        bool offersPage;
    };
    const Case cases[] = {
        {{Outcome::newer, QStringLiteral("2.0"), releases, 0}, true},
        {{Outcome::newer, QStringLiteral("2.0"), QUrl(), 0}, false},
        {{Outcome::upToDate, {}, {}, 0}, false},
        {{Outcome::failed, {}, {}, 404}, false},
    };
    QPointer<QMessageBox> previous;
    for (const Case& c : cases) {
        QPointer<QMessageBox> box = AboutPage::showUpdateAnswer(c.answer, nullptr);
        settle();
        EXPECT_TRUE(previous.isNull()) << "one answer on the screen at a time";
        ASSERT_TRUE(box);
        EXPECT_EQ(box->text(), c.answer.message());
        QAbstractButton* open = nullptr;
        for (QAbstractButton* b : box->buttons())
            if (b->text() == QStringLiteral("Open page"))
                open = b;
        EXPECT_EQ(open != nullptr, c.offersPage) << qPrintable(c.answer.message());
        if (open) {
            EXPECT_EQ(box->defaultButton(), open);
            open->click();
            settle();
            EXPECT_TRUE(box.isNull());
        }
        previous = box;
    }
    EXPECT_EQ(catcher.opened, QList<QUrl>{releases});
    if (previous)
        previous->close();
    settle();
}

TEST_F(AboutPageTest, RemovalAsksWithRemoveAsTheDefault)
{
    const Uninstall::Question question = Uninstall::question(false, false);
    for (const bool confirm : {false, true}) {
        int removed = 0;
        QPointer<QMessageBox> box = AboutPage::askToRemove(question, nullptr, [&] { ++removed; });
        ASSERT_TRUE(box);
        EXPECT_EQ(box->text(), question.message);
        EXPECT_EQ(box->informativeText(), question.informative);
        ASSERT_NE(box->defaultButton(), nullptr);
        EXPECT_EQ(box->defaultButton()->text(), QStringLiteral("Remove"));
        ASSERT_NE(box->escapeButton(), nullptr);
        EXPECT_EQ(box->escapeButton()->text(), QStringLiteral("Cancel"));
        (confirm ? box->defaultButton() : box->escapeButton())->click();
        settle();
        EXPECT_EQ(removed, confirm ? 1 : 0);
        EXPECT_TRUE(box.isNull());
    }
}

TEST_F(AboutPageTest, PicturesInBothPalettes)
{
    const QPalette before = QApplication::palette();
    const QString version = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(QStringLiteral("0.1.0"));
    grantScreen(false);
    for (const bool dark : {false, true}) {
        QApplication::setPalette(settingsPalette(dark));
        SettingsView view(aboutSources(nullptr), SettingsView::Page::about);
        view.setAutoFillBackground(true);
        view.resize(900, 1000);
        picture(view, QStringLiteral("about-%1").arg(dark ? QStringLiteral("dark") : QStringLiteral("light")));
        EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("version"))->text(), QStringLiteral("Version 0.1.0"));
    }
    QCoreApplication::setApplicationVersion(version);
    QApplication::setPalette(before);
}

} // namespace
} // namespace tolvan::test

#include "AboutPageTest.moc"
