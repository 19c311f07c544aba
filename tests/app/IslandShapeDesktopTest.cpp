// The built program's resting island on the desktop as the user sees it: a
// shot of the root taken before the program started, compared pixel by
// pixel with the screen once the island rests. Without a compositor the
// island's window is cut to the island; with one (xcompmgr) its clear
// pixels blend; either way nothing outside the island changes, and the
// program follows a compositor that stops while it runs. Pictures go to
// /tmp/island-shape-png/.
#include "platform/Platform.h"
#include "platform/ScreenGrabber.h"
#include "support/IslandProgram.h"
#include "support/ProgramHome.h"
#include "support/ServerView.h"
#include "support/TestEnvironment.h"
#include "support/TolvanProgram.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>

using namespace tolvan;
using tolvan::test::waitUntil;

namespace {

constexpr int stripHeight = 300;

// A desktop of many colours and no black across the top of the screen,
// below everything the program shows.
class Backdrop : public QWidget {
public:
    Backdrop()
        : QWidget(nullptr, Qt::FramelessWindowHint | Qt::BypassWindowManagerHint)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        for (int x = 0; x < width(); x += 16)
            for (int y = 0; y < height(); y += 16)
                painter.fillRect(x, y, 16, 16, QColor(60 + (x / 16 * 37) % 180, 80 + (y / 16 * 53) % 160, 200));
    }
};

// The server as another client sees it: the program's mapped windows at
// the top of the screen and the compositing manager's selection.
struct Desk : test::ServerView {
    struct Window {
        quint64 id;
        QRect frame;
        QRegion shown; // on the root: the frame cut to its bounding shape
    };
    QList<Window> windowsOf(qint64 pid)
    {
        QList<Window> found;
        auto* tree = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, root()), nullptr);
        if (!tree)
            return found;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            const quint64 id = children[i];
            if (!viewable(id) || property(id, "_NET_WM_PID") != QList<quint32>{quint32(pid)})
                continue;
            const QRect frame = geometry(id);
            if (frame.top() != 0)
                continue;
            found.append({id, frame, shape(id, XCB_SHAPE_SK_BOUNDING).translated(frame.topLeft())});
        }
        std::free(tree);
        return found;
    }
    bool compositorRuns()
    {
        auto* r = xcb_get_selection_owner_reply(m_c, xcb_get_selection_owner(m_c, atom("_NET_WM_CM_S0")), nullptr);
        const bool owned = r && r->owner != XCB_WINDOW_NONE;
        std::free(r);
        return owned;
    }
    // Whether the root's children are redirected: what a window draws goes
    // to a picture of its own, and reaches the screen only as the
    // compositor paints it. Its selection owned, a compositor may not have
    // redirected yet. Asked of a window of this connection's own, out of
    // sight: only a redirected window has a picture to name.
    bool childrenRedirected()
    {
        if (!m_probe) {
            m_probe = xcb_generate_id(m_c);
            const quint32 overrideRedirect = 1;
            xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_probe, root(), -10, -10, 1, 1, 0,
                              XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT,
                              &overrideRedirect);
            xcb_map_window(m_c, m_probe);
        }
        if (!redirected(m_probe))
            return false;
        xcb_destroy_window(m_c, m_probe);
        xcb_flush(m_c);
        m_probe = 0;
        return true;
    }

private:
    xcb_window_t m_probe = 0;
};

class IslandShapeDesktopTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        if (!test::inDesktopSession())
            GTEST_SKIP() << "runs inside tests/support/desktop-session";
        ASSERT_TRUE(QFileInfo(test::tolvanProgram()).isExecutable()) << test::tolvanProgram().toStdString();
        ASSERT_TRUE(desk.ok());
        ASSERT_FALSE(desk.compositorRuns()) << "the test desktop starts without a compositor";
        ASSERT_TRUE(temp.isValid());
        home = temp.path();
        ASSERT_TRUE(test::makeProgramHome(home, QStringLiteral("proj")));
        QDir().mkpath(QStringLiteral("/tmp/island-shape-png"));
        strip = QRect(0, 0, QGuiApplication::primaryScreen()->geometry().width(), stripHeight);
    }

    void TearDown() override
    {
        for (QProcess* process : {&app, &compositor})
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        waitUntil([&] { return !desk.compositorRuns(); }, 5000);
    }

    QImage grab()
    {
        const auto shot = grabber->grab(strip);
        return shot ? *shot : QImage();
    }

    // The strip once it holds still: two grabs a moment apart alike.
    QImage settled()
    {
        QImage last = grab(), now;
        waitUntil([&] {
            waitUntil([] { return false; }, 150);
            now = grab();
            const bool same = now == last;
            last = now;
            return same;
        }, 5000);
        return now;
    }

    // What differs from the shot taken before the program started.
    QRegion changed(const QImage& now) const
    {
        QRegion region;
        for (int y = 0; y < now.height(); ++y) {
            int start = -1;
            for (int x = 0; x <= now.width(); ++x) {
                const bool differs = x < now.width() && now.pixel(x, y) != before.pixel(x, y);
                if (differs && start < 0)
                    start = x;
                if (!differs && start >= 0) {
                    region += QRect(start, y, x - start, 1);
                    start = -1;
                }
            }
        }
        return region;
    }

    // The screen around the resting island shows the desktop: all that
    // changed lies inside the program's windows as the server shows them,
    // and takes the island's rounded outline, not its window's rectangle.
    void expectOnlyTheIsland(const QString& name)
    {
        QList<Desk::Window> windows;
        ASSERT_TRUE(waitUntil([&] { return !(windows = desk.windowsOf(app.processId())).isEmpty(); }, 15000))
            << "no window of the program at the top of the screen";
        // Grown out of the notch: a start-up that keeps the program busy
        // may hold the island at its first point for a moment.
        QImage now;
        waitUntil([&] {
            now = settled();
            return changed(now).boundingRect().width() >= 20;
        }, 15000);
        now.save(QStringLiteral("/tmp/island-shape-png/%1.png").arg(name));
        windows = desk.windowsOf(app.processId());
        const QRegion diff = changed(now);
        ASSERT_FALSE(diff.isEmpty()) << "the island shows nothing";
        QRegion shown, frames;
        for (const Desk::Window& w : windows) {
            shown += w.shown;
            frames += w.frame;
        }
        EXPECT_TRUE((diff - shown).isEmpty()) << "changed outside the program's windows";
        const QRect box = diff.boundingRect();
        // The island up close, to look at.
        const QImage close = now.copy(box.adjusted(-40, 0, 40, 30));
        close.scaled(close.size() * 3).save(QStringLiteral("/tmp/island-shape-png/%1-close.png").arg(name));
        // Rounded below: the corners of what changed still show the desktop.
        EXPECT_EQ(now.pixel(box.bottomLeft()), before.pixel(box.bottomLeft()));
        EXPECT_EQ(now.pixel(box.bottomRight()), before.pixel(box.bottomRight()));
        // The window's corners below the island show the desktop too.
        for (const Desk::Window& w : windows)
            for (const QPoint corner : {w.frame.bottomLeft(), w.frame.bottomRight()}) {
                if (strip.contains(corner)) {
                    EXPECT_EQ(now.pixel(corner), before.pixel(corner))
                        << name.toStdString() << ": window corner " << corner.x() << "," << corner.y();
                }
            }
        EXPECT_LT(box.width() * box.height(), frames.boundingRect().width() * frames.boundingRect().height());
    }

    void startProgram() { ASSERT_TRUE(test::startIslandProgram(app, home)); }

    Desk desk;
    std::unique_ptr<ScreenGrabber> grabber = Platform::shared().screenGrabber();
    QTemporaryDir temp;
    QString home;
    QRect strip;
    QImage before;
    QProcess app, compositor;
};

TEST_P(IslandShapeDesktopTest, TheScreenAroundTheRestingIslandShowsTheDesktop)
{
    const bool composited = GetParam();
    if (composited) {
        ASSERT_FALSE(QStandardPaths::findExecutable("xcompmgr").isEmpty())
            << "xcompmgr is installed by scripts/install-deps";
        compositor.start("xcompmgr", {});
        ASSERT_TRUE(compositor.waitForStarted(5000));
        ASSERT_TRUE(waitUntil([&] { return desk.compositorRuns(); }, 10000));
        // The backdrop comes once the compositor has taken the windows
        // over. Drawn before, it would show as drawn, then go dark while
        // the compositor takes it over, until it is drawn again.
        ASSERT_TRUE(waitUntil([&] { return desk.childrenRedirected(); }, 10000))
            << "the compositor took no window over";
    }
    Backdrop backdrop;
    backdrop.setGeometry(strip);
    backdrop.show();
    ASSERT_TRUE(waitUntil([&] {
        const QImage shot = grab();
        return !shot.isNull() && shot.pixelColor(8, 8) == QColor(60, 80, 200);
    }, 10000));
    before = settled();
    ASSERT_FALSE(before.isNull());
    before.save(QStringLiteral("/tmp/island-shape-png/before-%1.png").arg(composited ? "composited" : "plain"));

    startProgram();
    expectOnlyTheIsland(composited ? QStringLiteral("composited") : QStringLiteral("plain"));
    if (!composited) {
        // Cut to the island: the window's own rectangle is not shown whole.
        for (const Desk::Window& w : desk.windowsOf(app.processId()))
            EXPECT_NE(w.shown, QRegion(w.frame));
        return;
    }
    // Blended, not cut: the window shows whole, its antialiased edge intact.
    for (const Desk::Window& w : desk.windowsOf(app.processId()))
        EXPECT_EQ(w.shown, QRegion(w.frame));

    // The compositor stops while the program runs: the island is cut now.
    compositor.terminate();
    ASSERT_TRUE(compositor.waitForFinished(5000));
    ASSERT_TRUE(waitUntil([&] { return !desk.compositorRuns(); }, 5000));
    ASSERT_TRUE(waitUntil([&] {
        const QList<Desk::Window> windows = desk.windowsOf(app.processId());
        for (const Desk::Window& w : windows)
            if (w.shown == QRegion(w.frame))
                return false;
        return !windows.isEmpty();
    }, 5000)) << "the island's window stayed uncut once the compositor stopped";
    expectOnlyTheIsland(QStringLiteral("compositor-stopped"));
}

INSTANTIATE_TEST_SUITE_P(Desktops, IslandShapeDesktopTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "WithACompositor" : "WithoutACompositor"; });

} // namespace
