// The about page on a real X server: its pictures from the server in both
// palettes, the screen-capture self-test taking its real shots, and the log
// shown by a file manager on the session's private bus.
#include "settings/AboutPage.h"

#include "SettingsFixture.h"
#include "core/LogFile.h"
#include "settings/SettingsGroup.h"
#include "settings/SettingsRow.h"
#include "support/FakeFileManager.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"
#include "support/WindowShot.h"

#include <QDBusConnection>
#include <QDesktopServices>
#include <QFile>
#include <QPushButton>
#include <QWindow>

namespace tolvan::test {
namespace {

class UrlCatcher : public QObject {
    Q_OBJECT

public:
    UrlCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened.append(url); }
};

class AboutPageDesktopTest : public SettingsFixture {
protected:
    void SetUp() override
    {
        if (!inDesktopSession())
            GTEST_SKIP() << "runs inside tests/support/desktop-session";
    }
    static AboutPage& page(SettingsView& view) { return *qobject_cast<AboutPage*>(view.content()); }
};

TEST_F(AboutPageDesktopTest, PicturesFromTheServer)
{
    const QPalette before = QApplication::palette();
    const QString version = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(QStringLiteral("0.1.0"));
    prefs.setModeRaw(QStringLiteral("build"));
    for (const bool dark : {false, true}) {
        QApplication::setPalette(settingsPalette(dark));
        // Light: the screen can be read, five help rows; dark: it cannot,
        // and the self-test is offered.
        probe->screen = !dark;
        watcher->refresh();
        SettingsView::Sources s = sources();
        s.actions.showDeveloperFeedback = [] {};
        SettingsView view(s, SettingsView::Page::about);
        view.setAutoFillBackground(true);
        view.show();
        ASSERT_TRUE(waitUntil([&] { return view.isVisible() && view.windowHandle() && view.windowHandle()->isExposed(); }));
        waitUntil([] { return false; }, 200);
        const WindowShot shot =
            WindowShot::take(view, QStringLiteral("about-%1").arg(dark ? QStringLiteral("dark") : QStringLiteral("light")));
        ASSERT_FALSE(shot.path.isEmpty());
        EXPECT_FALSE(shot.blank());
        EXPECT_EQ(shot.image.size(), QSize(900, 620) * view.devicePixelRatio());
        expectTextsFit(view);
        QStringList controls{QStringLiteral("automaticUpdates"), QStringLiteral("checkNow"),
                             QStringLiteral("writeToDeveloper"), QStringLiteral("showWelcome"),
                             QStringLiteral("showLicences"), QStringLiteral("showLog"), QStringLiteral("sendLog")};
        if (dark)
            controls << QStringLiteral("captureCheck");
        expectControls(view, controls);
        EXPECT_EQ(page(view).captureCheckRow()->isVisibleTo(&view), dark);
        // The page is drawn in the palette's own window colour.
        const QColor corner = shot.image.pixelColor(shot.image.width() - 40, 10);
        EXPECT_EQ(corner.lightness() < 128, dark) << qPrintable(corner.name());
    }
    QCoreApplication::setApplicationVersion(version);
    QApplication::setPalette(before);
}

TEST_F(AboutPageDesktopTest, SelfTestTakesRealShotsThenOpensTheLog)
{
    UrlCatcher catcher;
    SettingsView view(sources(), SettingsView::Page::about); // the screen is not granted: offered
    view.show();
    settle();
    QPushButton* check = page(view).captureCheckButton();
    ASSERT_TRUE(check->isVisibleTo(&view));
    check->click();
    EXPECT_EQ(check->text(), QStringLiteral("Checking…"));
    ASSERT_TRUE(waitUntil([&] { return !catcher.opened.isEmpty(); }, 120000));
    EXPECT_EQ(page(view).captureCheckButton()->text(), QStringLiteral("Check"));
    EXPECT_EQ(catcher.opened, QList<QUrl>{QUrl::fromLocalFile(LogFile::shared().path())});
    QFile log(LogFile::shared().path());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    // The desktop can be read here: the server's shot is a real picture.
    EXPECT_TRUE(text.contains("diagnostics: x11 image: ")) << text.right(2000).constData();
    EXPECT_TRUE(text.contains("blank=false")) << text.right(2000).constData();
}

TEST_F(AboutPageDesktopTest, SendShowsTheLogInTheFileManager)
{
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
    FakeFileManager manager;
    ASSERT_TRUE(manager.registered());
    UrlCatcher catcher;
    SettingsView view(sources(), SettingsView::Page::about);
    view.findChild<QPushButton*>(QStringLiteral("sendLog"))->click();
    EXPECT_TRUE(waitUntil([&] { return !manager.shown.isEmpty(); }));
    EXPECT_EQ(manager.shown, QStringList{QUrl::fromLocalFile(LogFile::shared().path()).toString(QUrl::FullyEncoded)});
    waitUntil([] { return false; }, 100);
    EXPECT_TRUE(catcher.opened.isEmpty());
}

} // namespace
} // namespace tolvan::test

#include "AboutPageDesktopTest.moc"
