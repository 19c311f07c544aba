#include "MenuFixture.h"

#include "app/TrayIcon.h"
#include "capture/MenuTracker.h"
#include "menu/PanelRow.h"
#include "menu/RowLabel.h"
#include "core/Translations.h"
#include "support/LogCapture.h"
#include "support/ShotHands.h"
#include "support/TestEnvironment.h"
#include "support/SettingsPalette.h"
#include "support/WindowShot.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <QPixmap>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QThread>

#include <X11/keysym.h>

using namespace tolvan;
using namespace tolvan::test;

namespace {

// The user's hands, with a key held under another for the menu's shortcuts.
class Hands : public ShotHands {
public:
    // Whether another client holds the pointer: a grab of our own is
    // refused then (and let go at once when it is granted).
    bool pointerHeldElsewhere()
    {
        auto* reply = xcb_grab_pointer_reply(
            connection(),
            xcb_grab_pointer(connection(), 0, root(), XCB_EVENT_MASK_BUTTON_PRESS, XCB_GRAB_MODE_ASYNC,
                             XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
            nullptr);
        const bool held = reply && reply->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
        if (reply && reply->status == XCB_GRAB_STATUS_SUCCESS)
            xcb_ungrab_pointer(connection(), XCB_CURRENT_TIME);
        std::free(reply);
        xcb_flush(connection());
        return held;
    }
    void chord(quint32 modifier, quint32 keysym)
    {
        const quint8 held = keycode(modifier), key = keycode(keysym);
        fake(XCB_KEY_PRESS, held);
        fake(XCB_KEY_PRESS, key);
        fake(XCB_KEY_RELEASE, key);
        fake(XCB_KEY_RELEASE, held);
        sync();
    }
};

class MenuPanelDesktopTest : public MenuFixture {
protected:
    void SetUp() override
    {
        if (!inDesktopSession())
            GTEST_SKIP() << "needs the desktop session";
        ASSERT_TRUE(hands.ok());
        tray = std::make_unique<TrayIcon>(prefs);
        makePanel();
        tray->onClick = [this](const QRect& icon) {
            anchors.append(icon);
            panel->toggle(icon);
        };
        ASSERT_TRUE(waitUntil([&] { return !icon().isEmpty(); }, 10000)) << "the tray never embedded the icon";
        // Give the tray a moment to settle the icon's final place.
        waitUntil([] { return false; }, 300);
    }

    void TearDown() override
    {
        // A popup left open holds the pointer; the next test's clicks
        // would go to it.
        if (panel && panel->isVisible()) {
            panel->close();
            waitUntil([] { return false; }, 200);
        }
    }

    QRect icon() { return tray->systemTrayIcon().geometry(); }

    void clickIcon() { hands.click(icon().center()); }

    bool opens()
    {
        clickIcon();
        const bool open = waitUntil([&] { return panel->isVisible(); });
        if (!open)
            ADD_FAILURE() << "icon " << icon().x() << "," << icon().y() << " " << icon().width() << "x"
                          << icon().height() << ", clicks seen " << anchors.size();
        return open;
    }

    // True when the panel is closed now and still closed a while later (a
    // replayed press would have opened it again by then).
    bool staysClosed()
    {
        if (!waitUntil([&] { return !panel->isVisible(); }))
            return false;
        waitUntil([] { return false; }, 500);
        return !panel->isVisible();
    }

    Hands hands;
    std::unique_ptr<TrayIcon> tray;
    QList<QRect> anchors;
};

} // namespace

TEST_F(MenuPanelDesktopTest, ATrayClickOpensThePanelAtTheIcon)
{
    ASSERT_TRUE(opens());
    // As a popup: it holds the pointer while open.
    EXPECT_TRUE(waitUntil([&] { return hands.pointerHeldElsewhere(); }));
    const QRect frame = panel->geometry();
    const QRect available = QGuiApplication::screenAt(icon().center())->availableGeometry();
    EXPECT_EQ(frame.width(), 340);
    EXPECT_EQ(frame.height(), content().height());
    // Centred on the icon unless that would leave the usable area.
    const int centred = icon().center().x() - 170;
    EXPECT_EQ(frame.left(), std::min(centred, available.right() + 1 - 340 - 8));
    // Below the icon: this tray reserves no room, so the usable area starts above it.
    EXPECT_EQ(frame.top(), std::max(available.top(), icon().bottom() + 1) + 4);
    EXPECT_EQ(content().hostWindow(), panel.get());

    // What the user sees: the tray and the panel under it, as on screen.
    waitUntil([] { return false; }, 300);
    QDir().mkpath("/tmp/menu-png");
    const QRect around = frame.adjusted(-60, -frame.top(), 60, 20).intersected(available.united(icon()));
    const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0, around.x(), around.y(), around.width(),
                                                                          around.height());
    EXPECT_TRUE(screen.save("/tmp/menu-png/desktop-open.png"));
}

TEST_F(MenuPanelDesktopTest, EscapeClosesIt)
{
    ASSERT_TRUE(opens());
    hands.tapKey(XK_Escape);
    EXPECT_TRUE(staysClosed());
}

TEST_F(MenuPanelDesktopTest, APressOutsideClosesIt)
{
    ASSERT_TRUE(opens());
    hands.click(QPoint(300, 700));
    EXPECT_TRUE(staysClosed());
    // And it opens again at the next click on the icon.
    waitUntil([] { return false; }, 500);
    EXPECT_TRUE(opens());
}

TEST_F(MenuPanelDesktopTest, ASecondClickOnTheIconLeavesItClosed)
{
    ASSERT_TRUE(opens());
    int hides = 0;
    struct Watch : QObject {
        int* hides;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Hide)
                ++*hides;
            return false;
        }
    } watch;
    watch.hides = &hides;
    panel->installEventFilter(&watch);
    clickIcon();
    EXPECT_TRUE(staysClosed()) << "hides " << hides << " clicks " << anchors.size();
    panel->removeEventFilter(&watch);
}

TEST_F(MenuPanelDesktopTest, ACaptureClosesItFirst)
{
    ASSERT_TRUE(opens());
    // As the program does once the content reports its window.
    service.menus().registerPanel(panel->windowHandle());
    LogCapture log;
    QFuture<void> settled = service.menus().closeAndSettle();
    ASSERT_TRUE(waitUntil([&] { return settled.isFinished(); }));
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(log.contains(QStringLiteral("menu panel was open — closing it before capture")));
}

TEST_F(MenuPanelDesktopTest, CtrlCommaOpensSettingsAndCtrlQQuits)
{
    ASSERT_TRUE(opens());
    turn();
    hands.chord(XK_Control_L, XK_comma);
    ASSERT_TRUE(waitUntil([&] { return !actions.calls.isEmpty(); }));
    EXPECT_EQ(actions.calls, QStringList{"showSettings"});
    EXPECT_TRUE(staysClosed());

    waitUntil([] { return false; }, 500);
    ASSERT_TRUE(opens());
    turn();
    hands.chord(XK_Control_L, XK_q);
    ASSERT_TRUE(waitUntil([&] { return actions.calls.size() == 2; }));
    EXPECT_EQ(actions.calls.last(), "quit");
}

TEST_F(MenuPanelDesktopTest, ThePanelShowsItsTextsWholeInBothLanguagesAndPalettes)
{
    const QPalette original = QApplication::palette();
    for (const bool dark : {false, true})
        for (const auto& [language, code] :
             {std::pair{"en", AppLanguage::english}, std::pair{"ru", AppLanguage::russian}}) {
            installTranslations(*QCoreApplication::instance(), code);
            QApplication::setPalette(settingsPalette(dark));
            makePanel();
            const QString name = QStringLiteral("menu-panel-%1%2").arg(QLatin1String(language), dark ? "-dark" : "");
            SCOPED_TRACE(name.toStdString());
            ASSERT_TRUE(opens());
            waitUntil([] { return false; }, 300);
            const test::WindowShot shot = test::WindowShot::take(*panel, name, QStringLiteral("/tmp/menu-png"));
            EXPECT_FALSE(shot.blank());
            test::expectTextsFit(*panel);
            panel->close();
            ASSERT_TRUE(waitUntil([&] { return !panel->isVisible(); }));
            // The closed panel lets go of the pointer a moment later; a
            // click before that goes to it and never reaches the tray.
            waitUntil([] { return false; }, 500);
        }
    QApplication::setPalette(original);
    installTranslations(*QCoreApplication::instance(), AppLanguage::english);
}

TEST_F(MenuPanelDesktopTest, AfterARowsMenuClosesAPressOutsideStillClosesIt)
{
    ASSERT_TRUE(opens());
    // The project row opens its menu over the panel; Escape closes that
    // menu alone, and the panel takes the pointer back.
    RowLabel* project = nullptr;
    for (RowLabel* row : panel->findChildren<RowLabel*>())
        if (row->accessibleName().startsWith(QStringLiteral("No project")))
            project = row;
    ASSERT_TRUE(project);
    hands.click(project->mapToGlobal(project->rect().center()));
    QMenu* menu = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (menu = project->findChild<QMenu*>(QStringLiteral("projectMenu"))) && menu->isVisible(); }));
    hands.tapKey(XK_Escape);
    ASSERT_TRUE(waitUntil([&] { return !menu->isVisible(); }));
    EXPECT_TRUE(waitUntil([&] { return hands.pointerHeldElsewhere(); })) << "the panel does not hold the pointer";
    EXPECT_TRUE(panel->isVisible());
    hands.click(QPoint(300, 700));
    EXPECT_TRUE(staysClosed());
}

TEST_F(MenuPanelDesktopTest, TheHelpMenuOpensTowardTheRoomWhollyOnTheScreen)
{
    // The tray sits in the top right corner: the panel is against the
    // screen's right edge, so Help's submenu has no room on its right.
    const QPalette original = QApplication::palette();
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        QApplication::setPalette(settingsPalette(dark));
        makePanel();
        ASSERT_TRUE(opens());
        const QRect screen = QGuiApplication::screenAt(icon().center())->geometry();
        ASSERT_LT(screen.right() - panel->geometry().right(), 200) << "the panel is not at the right edge";
        PanelRow* help = nullptr;
        for (PanelRow* row : panel->findChildren<PanelRow*>())
            if (row->accessibleName() == QStringLiteral("Help"))
                help = row;
        ASSERT_TRUE(help);
        hands.click(help->mapToGlobal(help->rect().center()));
        QMenu* menu = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            return (menu = help->findChild<QMenu*>(QStringLiteral("helpMenu"))) && menu->isVisible();
        }));
        waitUntil([] { return false; }, 300);
        const QRect submenu = menu->geometry();
        EXPECT_TRUE(screen.contains(submenu)) << "submenu " << submenu.x() << "," << submenu.y() << " "
                                              << submenu.width() << "x" << submenu.height();
        // Beside the row, on its left: over neither the row nor its text.
        const QRect row(help->mapToGlobal(QPoint(0, 0)), help->size());
        EXPECT_LE(submenu.right(), row.left());
        EXPECT_LT(std::abs(submenu.top() - row.top()), 2);

        // What the user sees: the panel and the menu beside it.
        QDir().mkpath("/tmp/menu-png");
        const QRect around = panel->geometry().united(submenu).adjusted(-20, -20, 20, 20).intersected(screen);
        const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, around.x(), around.y(), around.width(),
                                                                          around.height());
        EXPECT_TRUE(shot.save(QStringLiteral("/tmp/menu-png/help-menu%1.png").arg(dark ? "-dark" : "")));
        // Every item of the menu is drawn inside the picture.
        for (QAction* action : menu->actions()) {
            const QRect item = menu->actionGeometry(action).translated(submenu.topLeft());
            EXPECT_TRUE(screen.contains(item)) << action->text().toStdString();
        }
        hands.tapKey(XK_Escape);
        ASSERT_TRUE(waitUntil([&] { return !menu->isVisible(); }));
        panel->close();
        ASSERT_TRUE(waitUntil([&] { return !panel->isVisible(); }));
        waitUntil([] { return false; }, 500);
    }
    QApplication::setPalette(original);
}
