// The scroll-area probe against a real Qt application on the test
// desktop's accessibility bus: a scroll area over a column of coloured
// bands (tests/support/accessible-app.cpp, --scroll).
#include "page/AXScroller.h"
#include "platform/Platform.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

namespace tolvan {
namespace {

QString appProgram()
{
    return QCoreApplication::applicationDirPath() + "/support/tolvan-accessible-app";
}

// The other application with its widgets on the bus; `viewport` is where
// its bands show, in global points.
class ScrollingApp {
public:
    ScrollingApp()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        env.remove("QT_SCALE_FACTOR");
        process.setProcessEnvironment(env);
        process.setProgram(appProgram());
        process.setArguments({"--scroll"});
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start();
        process.waitForStarted(5000);
        const QStringList f = line();
        if (f.size() == 5 && f[0] == "ready")
            viewport = QRect(f[1].toInt(), f[2].toInt(), f[3].toInt(), f[4].toInt());
    }
    ~ScrollingApp() { quit(); }
    // Scrolls to y; answers where the area went.
    std::optional<int> scroll(int y)
    {
        process.write(QStringLiteral("scroll %1\n").arg(y).toUtf8());
        const QStringList f = line();
        if (f.size() == 3 && f[0] == "scrolled")
            return f[1].toInt();
        return std::nullopt;
    }
    void quit()
    {
        process.closeWriteChannel();
        if (!process.waitForFinished(3000)) {
            process.kill();
            process.waitForFinished(3000);
        }
    }
    QProcess process;
    std::optional<QRect> viewport;

private:
    QStringList line()
    {
        while (process.state() == QProcess::Running && !process.canReadLine())
            if (!process.waitForReadyRead(10000))
                break;
        return QString::fromUtf8(process.readLine()).trimmed().split(' ');
    }
};

class AXScrollerDesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::inDesktopSession())
            GTEST_SKIP() << "runs inside tests/support/desktop-session";
        ASSERT_TRUE(QFileInfo(appProgram()).isExecutable()) << appProgram().toStdString();
        ASSERT_TRUE(Platform::accessibilityTree()->available()) << "the desktop runs an accessibility bus";
    }

    // The scroller once the application's tree has answered (it registers
    // on the bus after its window shows).
    static std::optional<AXScroller> findIn(QRectF area)
    {
        std::optional<AXScroller> found;
        test::waitUntil([&] { return (found = AXScroller::find(area).result()).has_value(); }, 10000);
        return found;
    }
};

TEST_F(AXScrollerDesktopTest, FollowsTheScrollingOfAQtScrollArea)
{
    ScrollingApp app;
    ASSERT_TRUE(app.viewport);
    const std::optional<AXScroller> scroller = findIn(QRectF(*app.viewport).adjusted(40, 40, -40, -40));
    ASSERT_TRUE(scroller);
    EXPECT_EQ(scroller->pid(), app.process.processId());
    EXPECT_EQ(scroller->kind(), "tolvan-accessible-app · AXScrollArea");
    // The scroll area holds the viewport (Qt gives it a frame of its own).
    EXPECT_TRUE(scroller->frame().contains(QRectF(*app.viewport)));

    AXScroller reader = *scroller;
    EXPECT_EQ(reader.read().result(), 0.0);
    for (const int y : {1000, 99999, 250, -50}) {
        const std::optional<int> at = app.scroll(y);
        ASSERT_TRUE(at);
        EXPECT_EQ(reader.read().result(), double(*at)) << "scrolled to " << y;
    }

    // The application gone: nothing, and a new search finds nothing either.
    app.quit();
    EXPECT_EQ(reader.read().result(), std::nullopt);
    EXPECT_FALSE(AXScroller::find(QRectF(*app.viewport)).result());
}

} // namespace
} // namespace tolvan
