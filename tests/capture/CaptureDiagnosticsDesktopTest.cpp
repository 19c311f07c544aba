// The capture self-test on a desktop: every way of taking the test shot
// works and says what it got.
#include "capture/CaptureDiagnostics.h"
#include "platform/PermissionProbe.h"
#include "platform/Platform.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>

using namespace tolvan;

TEST(CaptureDiagnosticsDesktopTest, EveryShotIsTakenAndLogged)
{
    if (!test::inDesktopSession())
        GTEST_SKIP() << "runs inside tests/support/desktop-session";
    test::LogCapture log;
    CaptureDiagnostics::setPermissionProbeMaker([] { return Platform::shared().permissionProbe(); });
    CaptureDiagnostics::run().waitForFinished();
    QStringList lines = log.entries().filter("diagnostics: ");
    for (QString& line : lines)
        line.remove("INFO capture: diagnostics: ");
    const QSize desktop = QGuiApplication::primaryScreen()->virtualGeometry().size()
        * QGuiApplication::primaryScreen()->devicePixelRatio();
    const QString size = QStringLiteral("%1x%2").arg(desktop.width()).arg(desktop.height());
    ASSERT_EQ(lines.size(), 5) << lines.join('\n').toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("preflight: true"));
    EXPECT_TRUE(QRegularExpression("^x11: displays=1 windows=\\d+$").match(lines[1]).hasMatch()) << lines[1].toStdString();
    EXPECT_EQ(lines[2], "x11 image: " + size + " blank=false");
    EXPECT_EQ(lines[3], "shm image: " + size + " blank=false");
    EXPECT_EQ(lines[4], "xwd: exit=0 " + size + " blank=false");
    EXPECT_TRUE(QDir(QDir::tempPath()).entryList({"tolvan-diag-*.xwd"}, QDir::Files).isEmpty());
}
