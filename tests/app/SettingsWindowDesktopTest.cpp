// The settings window on a real X server with a window manager: an ordinary
// fixed-size window without a minimise button, raised and given the keyboard
// when asked for again, brought back by Ctrl+, typed through XTest; and its
// pictures, grabbed from the server, of every page in both languages, both
// modes and both themes.
#include "app/AppDelegate.h"
#include "app/ProjectActions.h"
#include "app/SettingsWindow.h"
#include "core/FakePermissionProbe.h"
#include "support/ManualClock.h"
#include "core/PermissionWatcher.h"
#include "core/Preferences.h"
#include "core/Translations.h"
#include "island/LauncherSlots.h"
#include "session/SessionStore.h"
#include "platform/Platform.h"
#include "platform/WindowFocus.h"
#include "settings/SettingsView.h"
#include "support/ServerView.h"
#include "support/SettingsPalette.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"
#include "support/WindowShot.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QMessageBox>
#include <QTemporaryDir>

#include <xcb/xcb.h>

using namespace tolvan;
using tolvan::test::waitUntil;

namespace {

using Page = SettingsView::Page;

constexpr quint32 keyControlL = 0xffe3, keyComma = 0x2c;

struct Server : test::ServerView {
    QSize size(quint64 id)
    {
        auto* g = xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, xcb_window_t(id)), nullptr);
        const QSize s = g ? QSize(g->width, g->height) : QSize();
        std::free(g);
        return s;
    }
    bool active(quint64 id) { return property(root(), "_NET_ACTIVE_WINDOW").value(0) == quint32(id); }
    void ctrlComma()
    {
        const quint8 control = keycode(keyControlL);
        fake(XCB_KEY_PRESS, control);
        tapKey(keyComma);
        fake(XCB_KEY_RELEASE, control);
        sync();
    }
};

bool settle(const std::function<bool()>& done)
{
    return waitUntil(
        [&done] {
            QCoreApplication::processEvents();
            return done();
        },
        5000);
}

TEST(SettingsWindowDesktopTest, OpensRaisesAndComesBackWithCtrlComma)
{
    if (!test::inDesktopSession())
        GTEST_SKIP() << "runs inside tests/support/desktop-session";
    Preferences::shared().setModeRaw(QStringLiteral("build"));
    Server server;
    ASSERT_TRUE(server.ok());
    AppDelegate delegate;
    delegate.applicationDidFinishLaunching();

    delegate.showSettings();
    SettingsWindow* window = delegate.settingsWindow();
    ASSERT_TRUE(window);
    const quint64 id = window->winId();
    ASSERT_TRUE(settle([&] { return server.viewable(id) && server.active(id); }));
    EXPECT_EQ(server.size(id), QSize(900, 620));
    // An ordinary window, of fixed size (the smallest and largest sizes of
    // its size hints agree), with no minimise function.
    EXPECT_EQ(server.property(id, "_NET_WM_WINDOW_TYPE").value(0), server.atom("_NET_WM_WINDOW_TYPE_NORMAL"));
    const QList<quint32> hints = server.property(id, "WM_NORMAL_HINTS");
    ASSERT_GE(hints.size(), 9);
    EXPECT_EQ(QSize(int(hints[5]), int(hints[6])), QSize(900, 620));
    EXPECT_EQ(QSize(int(hints[7]), int(hints[8])), QSize(900, 620));
    const QList<quint32> motif = server.property(id, "_MOTIF_WM_HINTS");
    ASSERT_GE(motif.size(), 3);
    constexpr quint32 functionsGiven = 1, decorationsGiven = 2, minimizeFunction = 8, minimizeDecoration = 32;
    EXPECT_TRUE((motif[0] & functionsGiven) || (motif[0] & decorationsGiven));
    if (motif[0] & functionsGiven) {
        EXPECT_FALSE(motif[1] & minimizeFunction);
    }
    if (motif[0] & decorationsGiven) {
        EXPECT_FALSE(motif[2] & minimizeDecoration);
    }

    // Another window of ours takes the keyboard; asking again raises and
    // activates the same window.
    QWidget other;
    other.setWindowTitle(QStringLiteral("other"));
    other.resize(300, 200);
    other.show();
    const std::unique_ptr<WindowFocus> focus = Platform::shared().windowFocus();
    ASSERT_TRUE(settle([&] { return server.viewable(other.winId()); }));
    focus->activate(other.winId());
    ASSERT_TRUE(settle([&] { return server.active(other.winId()); }));
    delegate.showSettings();
    EXPECT_EQ(delegate.settingsWindow(), window);
    ASSERT_TRUE(settle([&] { return server.active(id); }));

    // Closed on Statistics: Ctrl+, typed in the other window reopens it there.
    window->view().showPage(QStringLiteral("stats"));
    window->close();
    ASSERT_TRUE(settle([&] { return !server.viewable(id); }));
    focus->activate(other.winId());
    ASSERT_TRUE(settle([&] { return server.active(other.winId()); }));
    server.ctrlComma();
    // Qt may give the window a new X window when it is shown again.
    ASSERT_TRUE(settle([&] { return server.viewable(window->winId()) && server.active(window->winId()); }));
    EXPECT_EQ(delegate.settingsWindow(), window);
    EXPECT_EQ(window->view().page(), Page::stats);
    window->close();
    delegate.applicationWillTerminate();
}

// "-2x" on pictures taken at two pixels per point (QT_SCALE_FACTOR=2).
QString scaleSuffix()
{
    return qApp->devicePixelRatio() > 1 ? QStringLiteral("-%1x").arg(qApp->devicePixelRatio()) : QString();
}

TEST(SettingsWindowDesktopTest, PicturesFromTheServer)
{
    if (!test::inDesktopSession())
        GTEST_SKIP() << "runs inside tests/support/desktop-session";
    QTemporaryDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("Tolvan.conf")));
    test::ManualClock clock;
    LauncherSlots slotOrder(prefs, clock);
    const QPalette before = QApplication::palette();
    struct Case {
        const char* language;
        AppLanguage code;
        const char* mode;
        bool dark;
        QList<Page> pages;
    };
    const QList<Page> every(SettingsView::allPages.begin(), SettingsView::allPages.end());
    const QList<Page> two{Page::capture, Page::notch};
    const Case cases[] = {
        {"en", AppLanguage::english, "build", false, every},  {"en", AppLanguage::english, "build", true, two},
        {"en", AppLanguage::english, "review", false, two},   {"en", AppLanguage::english, "review", true, two},
        {"ru", AppLanguage::russian, "build", false, every},  {"ru", AppLanguage::russian, "review", true, every},
    };
    for (const Case& c : cases) {
        installTranslations(*QCoreApplication::instance(), c.code);
        QApplication::setPalette(test::settingsPalette(c.dark));
        prefs.setModeRaw(QString::fromLatin1(c.mode));
        for (Page page : c.pages) {
            // The dot in build mode, none in review mode.
            const bool granted = QString::fromLatin1(c.mode) == QStringLiteral("review");
            auto probe = std::make_unique<FakePermissionProbe>();
            probe->keys = probe->screen = granted;
            PermissionWatcher watcher(std::move(probe), prefs, clock);
            SettingsView::Sources sources;
            sources.preferences = &prefs;
            sources.permissions = &watcher;
            sources.launcherSlots = &slotOrder;
            SettingsWindow window(std::move(sources), page, nullptr);
            window.bringForward();
            Server server;
            ASSERT_TRUE(settle([&] { return server.viewable(window.winId()); }));
            QApplication::processEvents();
            EXPECT_EQ(window.view().showsPermissionDot(), !granted);
            const QString name = QStringLiteral("settings-%1-%2-%3-%4%5")
                                     .arg(toString(page), QString::fromLatin1(c.mode),
                                          c.dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                          QString::fromLatin1(c.language), scaleSuffix());
            // The server may show the window a moment before its first
            // paint lands there: the picture is taken once it has one.
            test::WindowShot shot;
            test::waitUntil([&] {
                shot = test::WindowShot::take(window, name, QStringLiteral("/tmp/settings-png"));
                return !shot.blank();
            }, 5000);
            test::WindowShot::take(window, name);
            EXPECT_FALSE(shot.blank()) << name.toStdString();
            // As wide as the sidebar's titles need, never narrower than 900.
            EXPECT_EQ(shot.image.size() / shot.image.devicePixelRatio(), window.size()) << name.toStdString();
            EXPECT_EQ(window.height(), 620);
            EXPECT_GE(window.width(), 900);
            SCOPED_TRACE(name.toStdString());
            test::expectTextsFit(window);
            test::expectControls(window, {QStringLiteral("settingsSidebar"), QStringLiteral("settingsTitle"),
                                          QStringLiteral("settingsDetail")});
            if (page == Page::capture)
                test::expectControls(window, {QStringLiteral("clickTakes")});
            window.close();
        }
    }
    installTranslations(*QCoreApplication::instance(), AppLanguage::english);
    QApplication::setPalette(before);
}

TEST(SettingsWindowDesktopTest, SkillOfferAlertTakesTheKeyboardAndReads)
{
    if (!test::inDesktopSession())
        GTEST_SKIP() << "runs inside tests/support/desktop-session";
    QTemporaryDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("Tolvan.conf")));
    prefs.setAgentRaw(QStringLiteral("codex"));
    test::ManualClock clock;
    SessionStore sessions(prefs, clock, Platform::shared().trash());
    ProjectActions actions(prefs, sessions, [] { return false; }, Platform::shared().windowFocus());
    const QString shop = dir.filePath(QStringLiteral("shop"));
    ASSERT_TRUE(QDir().mkpath(shop));
    actions.offerSkill(shop);
    QMessageBox* box = actions.openAlert();
    ASSERT_TRUE(box);
    Server server;
    ASSERT_TRUE(settle([&] { return server.viewable(box->winId()) && server.active(box->winId()); }));
    const test::WindowShot shot =
        test::WindowShot::painted(*box, QStringLiteral("skill-offer"), QStringLiteral("/tmp/settings-png"));
    EXPECT_FALSE(shot.blank());
    test::expectTextsFit(*box);
    for (QAbstractButton* button : box->buttons())
        if (button->text() == QStringLiteral("Not now"))
            button->click();
    ASSERT_TRUE(settle([&] { return actions.openAlert() == nullptr; }));
    EXPECT_FALSE(QFileInfo::exists(shop + "/.agents/skills/tolvan/SKILL.md"));
}

} // namespace
