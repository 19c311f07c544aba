// The tray while an alert of the built program waits for its answer: a
// click on the icon opens the menu panel over it, and the panel's Quit ends
// the program, as it does with no alert open. The alert is application-
// modal for the program's own windows; the tray and its panel are the way
// out of the program and stay within reach.
#include "support/CopyControls.h"
#include "support/RunningCopy.h"
#include "support/ServerView.h"
#include "support/ShotHands.h"
#include "support/TestEnvironment.h"
#include "support/WindowShot.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>

namespace tolvan::test {
namespace {

class TrayOverAlertDesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!inDesktopSession())
            GTEST_SKIP() << "runs inside tests/support/desktop-session";
        ASSERT_TRUE(QFileInfo(tolvanProgram()).isExecutable()) << tolvanProgram().toStdString();
        ASSERT_TRUE(m_server.ok());
        ASSERT_TRUE(m_hands.ok());
        ASSERT_TRUE(m_home.isValid());
    }

    QTemporaryDir m_home;
    ServerView m_server;
    ShotHands m_hands;
    CopyControls m_controls;
};

TEST_F(TrayOverAlertDesktopTest, TheTrayOpensItsPanelOverAnOpenAlertAndItsQuitEndsTheProgram)
{
    RunningCopy copy(m_home.path());
    // The panel's rows and the alert's text are found by their names on the bus.
    copy.setEnv(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    ASSERT_TRUE(copy.start()) << copy.log().toStdString();
    std::optional<quint64> icon;
    ASSERT_TRUE(waitUntil([&] { return (icon = copy.trayIcon(m_server)).has_value(); }, 15'000)) << "no tray icon";
    // The tray may still be settling the icon's place.
    waitUntil([] { return false; }, 500);

    // A link that is no invite: its alert waits for OK.
    const QString message = QStringLiteral("This is not a Tolvan invite");
    ASSERT_TRUE(copy.hand({"tolvan://nothing-here"}));
    ASSERT_TRUE(waitUntil([&] { return m_controls.find(copy.pid(), message).has_value(); }, 15'000))
        << "no alert\n"
        << m_controls.list(copy.pid()).toStdString() << "\n"
        << copy.log().toStdString();

    m_hands.click(m_server.geometry(*icon).center());
    std::optional<QRect> quit;
    EXPECT_TRUE(waitUntil([&] { return (quit = m_controls.find(copy.pid(), "Quit")).has_value(); }, 5000))
        << "the panel did not open over the alert\n"
        << m_controls.list(copy.pid()).toStdString();
    // The panel over the alert, as the user sees them.
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    screen.save(QDir(WindowShot::outputFolder()).filePath("tray-panel-over-alert.png"));
    ASSERT_TRUE(quit);
    // The alert is still there, waiting.
    EXPECT_TRUE(m_controls.find(copy.pid(), message).has_value());

    m_hands.click(quit->center());
    EXPECT_TRUE(waitUntil([&] { return !copy.running(); }, 10'000)) << "Quit did not end the program";
    EXPECT_EQ(copy.stop(), 0);
    const QStringList lines = copy.logLines();
    EXPECT_TRUE(lines.value(lines.size() - 1).endsWith("app: quit")) << copy.log().toStdString();
}

} // namespace
} // namespace tolvan::test
