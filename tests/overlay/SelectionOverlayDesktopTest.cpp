// The real overlay on the test desktop (Xvfb + openbox): it covers its
// screen above every window, takes keys without a click, gives its grabs
// back, gives up on grabs another client holds, and carries a shot from the
// trigger's double tap to the files of the session.
#include "capture/ScreenshotService.h"
#include "support/OverlayDesktopOf.h"
#include "support/CaptureDesktop.h"
#include "support/PlatformKeys.h"
#include "capture/TriggerMonitor.h"
#include "capture/X11CaptureBackend.h"
#include "core/Preferences.h"
#include "overlay/IslandCanvas.h"
#include "overlay/NoteCard.h"
#include "overlay/OverlayPanel.h"
#include "overlay/SelectionOverlayController.h"
#include "overlay/SelectionOverlayInstall.h"
#include "platform/XcbReply.h"
#include "stats/StatsStore.h"
#include "support/LogCapture.h"
#include "support/ShotHands.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <memory>

using namespace tolvan;
using tolvan::test::waitUntil;

namespace {

// The log lines, without the one the overlay writes after its first frame:
// when the window system lets it paint is not what these tests check.
QStringList entriesOf(const test::LogCapture& log)
{
    QStringList entries = log.entries();
    entries.removeIf([](const QString& line) { return line.contains(QStringLiteral("overlay first frame")); });
    return entries;
}

// The other X client: the user's hands (XTest) and another application.
class XClient : public tolvan::test::ShotHands {
public:
    // An ordinary application window, managed by the window manager.
    xcb_window_t mapWindow()
    {
        const xcb_window_t window = xcb_generate_id(m_c);
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, window, root(), 50, 50, 300, 200, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, m_screen->root_visual, 0, nullptr);
        xcb_map_window(m_c, window);
        sync();
        return window;
    }
    // The root's children, bottom to top, that are mapped.
    QList<xcb_window_t> stack()
    {
        QList<xcb_window_t> mapped;
        XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(m_c, xcb_query_tree(m_c, root()), nullptr));
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            XcbReply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
                m_c, xcb_get_window_attributes(m_c, children[i]), nullptr));
            if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
                mapped.append(children[i]);
        }
        return mapped;
    }
    // Status of grabbing the keyboard / the pointer on the root (0 = granted).
    int grabKeyboard()
    {
        XcbReply<xcb_grab_keyboard_reply_t> reply(xcb_grab_keyboard_reply(
            m_c,
            xcb_grab_keyboard(m_c, 0, root(), XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr));
        return reply ? reply->status : -1;
    }
    int grabPointer()
    {
        XcbReply<xcb_grab_pointer_reply_t> reply(xcb_grab_pointer_reply(
            m_c,
            xcb_grab_pointer(m_c, 0, root(), 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE,
                             XCB_CURRENT_TIME),
            nullptr));
        return reply ? reply->status : -1;
    }
    void ungrab()
    {
        xcb_ungrab_keyboard(m_c, XCB_CURRENT_TIME);
        xcb_ungrab_pointer(m_c, XCB_CURRENT_TIME);
        sync();
    }
};

constexpr quint32 keyEscape = 0xff1b, keyReturn = 0xff0d, keySuperR = 0xffec;

class SelectionOverlayDesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::inDesktopSession())
            GTEST_SKIP() << "runs inside tests/support/desktop-session";
        x = std::make_unique<XClient>();
        ASSERT_TRUE(x->ok());
        ASSERT_TRUE(temp.isValid());
        prefs = std::make_unique<Preferences>(temp.path() + "/settings.ini");
        screen = QGuiApplication::primaryScreen();
        frozen = QImage(screen->geometry().size() * screen->devicePixelRatio(), QImage::Format_RGB32);
        frozen.fill(QColor(90, 120, 160));
    }

    QFuture<QList<SelectedRegion>> open(OverlayTimings timings = {})
    {
        overlay = std::make_unique<SelectionOverlayController>(test::overlayDesktop(), nullptr, prefs.get(), timings);
        return overlay->run(screen, frozen, ImageBudget{}, true, nullptr, {});
    }

    std::unique_ptr<XClient> x;
    QTemporaryDir temp;
    std::unique_ptr<Preferences> prefs;
    QScreen* screen = nullptr;
    QImage frozen;
    std::unique_ptr<SelectionOverlayController> overlay;
};

} // namespace

TEST_F(SelectionOverlayDesktopTest, CoversTheScreenAboveAllTakesKeysWithoutAClickAndGivesTheGrabsBack)
{
    const xcb_window_t other = x->mapWindow();
    ASSERT_TRUE(waitUntil([&] { return x->stack().size() > 1; }));
    QFuture<QList<SelectedRegion>> future = open();
    OverlayPanel* panel = overlay->panel();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(waitUntil([&] { return panel->hasGrabs(); }));
    const xcb_window_t ours = xcb_window_t(panel->winId());
    ASSERT_TRUE(waitUntil([&] { return !x->stack().isEmpty() && x->stack().last() == ours; }))
        << "the overlay is the topmost window";
    EXPECT_NE(x->stack().indexOf(ours), x->stack().indexOf(other));
    EXPECT_EQ(panel->geometry(), screen->geometry());
    // Another client cannot take the keyboard or the pointer meanwhile.
    EXPECT_EQ(x->grabKeyboard(), XCB_GRAB_STATUS_ALREADY_GRABBED);
    EXPECT_EQ(x->grabPointer(), XCB_GRAB_STATUS_ALREADY_GRABBED);

    // Escape typed with no click first reaches the overlay.
    test::LogCapture log;
    x->tapKey(keyEscape);
    ASSERT_TRUE(waitUntil([&] { return future.isFinished(); }));
    EXPECT_TRUE(future.result().isEmpty());
    EXPECT_TRUE(log.contains("overlay closed: escape · 0 area(s)"));
    // Everything is given back.
    ASSERT_TRUE(waitUntil([&] { return !x->stack().contains(ours); }));
    EXPECT_EQ(x->grabKeyboard(), XCB_GRAB_STATUS_SUCCESS);
    EXPECT_EQ(x->grabPointer(), XCB_GRAB_STATUS_SUCCESS);
    x->ungrab();
}

TEST_F(SelectionOverlayDesktopTest, AKeyboardHeldElsewhereClosesTheOverlayEmpty)
{
    ASSERT_EQ(x->grabKeyboard(), XCB_GRAB_STATUS_SUCCESS);
    OverlayTimings t;
    t.grabPatience = std::chrono::milliseconds(300);
    test::LogCapture log;
    QElapsedTimer clock;
    clock.start();
    QFuture<QList<SelectedRegion>> future = open(t);
    ASSERT_TRUE(waitUntil([&] { return future.isFinished(); }));
    EXPECT_GE(clock.elapsed(), 280) << "tried again for a while";
    EXPECT_TRUE(future.result().isEmpty());
    EXPECT_EQ(entriesOf(log), (QStringList{"INFO capture: overlay shown · multi-region",
                                          "ERROR capture: overlay closed: the keyboard is held by another application"}));
    x->ungrab();
    // The pointer grab it got is given back too.
    QCoreApplication::processEvents();
    EXPECT_EQ(x->grabPointer(), XCB_GRAB_STATUS_SUCCESS);
    x->ungrab();
}

TEST_F(SelectionOverlayDesktopTest, FromTheDoubleTapToTheSessionFiles)
{
    const QString project = temp.path() + "/project";
    ASSERT_TRUE(QDir().mkpath(project));
    prefs->setProjectPath(project);
    prefs->setCopyToClipboard(false);
    StatsStore stats(temp.path() + "/Stats.json", [] { return QDateTime::currentDateTime(); });

    auto backend = std::make_unique<X11CaptureBackend>(test::captureDesktop(), nullptr, prefs.get());
    installSelectionOverlay(*backend, test::overlayDesktop());
    X11CaptureBackend* backendView = backend.get();
    ScreenshotService service(std::move(backend), prefs.get());
    service.setPreflight([] { return true; });
    service.setShotCounter([&stats](qint64 areas, qint64 tokensSaved, double seconds, qint64 secrets) {
        stats.addShot(areas, tokensSaved, seconds, secrets);
    });
    TriggerMonitor monitor(test::platformKeys());
    ASSERT_TRUE(monitor.start(Trigger::doubleTap(ModifierKey::rightCommand),
                              [&](bool) { service.capture(CaptureRequest::interactive()); }));

    x->moveTo(QPoint(10, 10));
    x->tapKey(keySuperR);
    x->tapKey(keySuperR);
    ASSERT_TRUE(waitUntil([&] {
        auto* shown = static_cast<SelectionOverlayController*>(backendView->activeOverlay());
        return shown && shown->panel() && shown->panel()->hasGrabs();
    }));
    x->drag(QPoint(100, 100), QPoint(400, 300));
    ASSERT_TRUE(waitUntil([&] {
        auto* shown = static_cast<SelectionOverlayController*>(backendView->activeOverlay());
        return shown && shown->view() && shown->view()->model().regions().size() == 1;
    }));
    x->tapKey(keyReturn);
    ASSERT_TRUE(waitUntil([&] { return !service.isCapturing(); }, 15000));

    const QDir session(service.sessions().currentDirectory());
    ASSERT_TRUE(session.path().startsWith(project)) << session.path().toStdString();
    EXPECT_EQ(session.entryList({"01.*"}, QDir::Files).size(), 1);
    EXPECT_TRUE(session.exists("session.json"));
    EXPECT_TRUE(session.exists("session.md"));
    monitor.stop();
}

TEST_F(SelectionOverlayDesktopTest, ANoteTypedIntoTheCardReachesSessionJson)
{
    const QString project = temp.path() + "/project";
    ASSERT_TRUE(QDir().mkpath(project));
    prefs->setProjectPath(project);
    prefs->setCopyToClipboard(false);

    auto backend = std::make_unique<X11CaptureBackend>(test::captureDesktop(), nullptr, prefs.get());
    installSelectionOverlay(*backend, test::overlayDesktop());
    X11CaptureBackend* backendView = backend.get();
    ScreenshotService service(std::move(backend), prefs.get());
    service.setPreflight([] { return true; });
    auto shown = [&] { return static_cast<SelectionOverlayController*>(backendView->activeOverlay()); };

    service.capture(CaptureRequest::interactive());
    ASSERT_TRUE(waitUntil([&] { return shown() && shown()->panel() && shown()->panel()->hasGrabs(); }));
    x->drag(QPoint(100, 100), QPoint(400, 300));
    // The card opens under the new area with the keyboard in its field.
    ASSERT_TRUE(waitUntil([&] {
        return shown() && shown()->view() && shown()->view()->noteCard()->field()->hasFocus();
    }));
    // With the island on (the default) the card sits in it.
    if (shown()->view()->notch()) {
        EXPECT_TRUE(waitUntil([&] {
            return shown()->view()->noteCard()->parentWidget()
                   == static_cast<QWidget*>(shown()->view()->notchCanvas());
        }));
    }
    for (const char c : QByteArray("menu cut off"))
        x->tapKey(quint32(c == ' ' ? 0x20 : c));
    ASSERT_TRUE(waitUntil([&] { return shown()->view()->model().regions()[0].note == "menu cut off"; }))
        << shown()->view()->model().regions()[0].note.toStdString();
    x->tapKey(keyReturn);
    ASSERT_TRUE(waitUntil([&] { return !service.isCapturing(); }, 15000));

    QFile json(QDir(service.sessions().currentDirectory()).filePath("session.json"));
    ASSERT_TRUE(json.open(QIODevice::ReadOnly));
    const QByteArray bytes = json.readAll();
    const QJsonArray entries = QJsonDocument::fromJson(bytes).object().value("entries").toArray();
    ASSERT_EQ(entries.size(), 1) << bytes.toStdString();
    EXPECT_EQ(entries[0].toObject().value("note").toString(), "menu cut off");
}
