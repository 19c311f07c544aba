// The user's windows while the built program idles, as the X server holds
// them: maximized windows lie below the resting island, and none of them
// may be redirected (a picture of each kept by the server, as large as the
// window, and copied at every frame on a GPU display) while the program
// does nothing. Asked of the server as another client: only a redirected
// window has a picture to name.
#include "support/IslandProgram.h"
#include "support/ProgramHome.h"
#include "support/ServerView.h"
#include "support/TestEnvironment.h"
#include "support/TolvanProgram.h"
#include "support/WaitUntil.h"
#include "support/WindowMaker.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>

using namespace tolvan;
using tolvan::test::waitUntil;

namespace {

class IdleWindowsDesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::inDesktopSession())
            GTEST_SKIP() << "runs inside tests/support/desktop-session";
        ASSERT_TRUE(QFileInfo(test::tolvanProgram()).isExecutable()) << test::tolvanProgram().toStdString();
        ASSERT_TRUE(server.ok());
        ASSERT_TRUE(maker.running());
        ASSERT_TRUE(temp.isValid());
        ASSERT_TRUE(test::makeProgramHome(temp.path(), QStringLiteral("proj")));
    }

    void TearDown() override
    {
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished(5000);
        }
    }

    // A window of another program, maximized by the window manager; the
    // root's child that holds it (its frame).
    quint64 maximized()
    {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        const std::optional<test::WindowMaker::Made> made = maker.map(screen.adjusted(100, 100, -100, -100));
        if (!made || !maker.maximize(made->id))
            return 0;
        return server.topLevelOf(made->id);
    }

    void startProgram() { ASSERT_TRUE(test::startIslandProgram(app, temp.path())); }

    // A window of the program shows at the top of the screen: the resting
    // island. What is kept below a panel is kept before it maps.
    bool islandRests()
    {
        auto* tree = xcb_query_tree_reply(server.connection(), xcb_query_tree(server.connection(), server.root()),
                                          nullptr);
        if (!tree)
            return false;
        bool found = false;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i)
            found = server.viewable(children[i]) && server.geometry(children[i]).top() == 0
                && server.property(children[i], "_NET_WM_PID") == QList<quint32>{quint32(app.processId())};
        std::free(tree);
        return found;
    }

    test::ServerView server;
    test::WindowMaker maker;
    QTemporaryDir temp;
    QProcess app;
};

} // namespace

TEST_F(IdleWindowsDesktopTest, NoWindowOfTheUserIsRedirectedWhileTheProgramIdles)
{
    QList<quint64> windows;
    for (int i = 0; i < 4; ++i) {
        const quint64 frame = maximized();
        ASSERT_NE(frame, 0u) << maker.lastError().toStdString();
        windows.append(frame);
    }
    for (const quint64 window : std::as_const(windows))
        ASSERT_FALSE(server.redirected(window)) << "the test desktop runs no compositor";

    startProgram();
    ASSERT_TRUE(waitUntil([&] { return islandRests(); }, 20000)) << "no resting island";
    for (const quint64 window : std::as_const(windows))
        EXPECT_FALSE(server.redirected(window)) << "window " << window << " is redirected";
}
