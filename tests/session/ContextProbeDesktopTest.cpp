// The capture context on a real X server with openbox. The other
// applications are child processes (tests/support/window-maker.c) that map
// windows with the properties each case needs; their desktop entries live in
// the test's own XDG_DATA_HOME.
#include "session/ContextProbe.h"

#include "platform/DesktopApps.h"
#include "platform/Platform.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"
#include "support/WindowMaker.h"

#include "CaptureContextPrinter.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QWidget>
#include <QWindow>

namespace tolvan {

namespace ContextProbe {
inline void PrintTo(const Window& w, std::ostream* out)
{
    *out << "{app " << w.app.value_or("-").toStdString() << ", title " << w.title.value_or("-").toStdString()
         << ", id " << w.bundleID.value_or("-").toStdString() << ", pid " << w.pid.value_or(0) << "}";
}
} // namespace ContextProbe

namespace {

using test::waitUntil;
using test::WindowMaker;

QString classOption(const QString& instance, const QString& windowClass)
{
    return "class=" + WindowMaker::hex(instance.toUtf8()) + "," + WindowMaker::hex(windowClass.toUtf8());
}

QString titleOption(const QString& title)
{
    return "title=" + WindowMaker::hex(title.toUtf8());
}

class ContextProbeDesktopTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The index follows XDG_DATA_HOME, the test's private one.
        const QString apps = qEnvironmentVariable("XDG_DATA_HOME") + "/applications";
        QDir().mkpath(apps);
        auto write = [&apps](const QString& name, const QByteArray& text) {
            QFile file(apps + "/" + name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(text);
        };
        write("tolvan-sample.desktop",
              "[Desktop Entry]\nType=Application\nName=Sample Editor\nStartupWMClass=SampleEd\n");
        write("tolvan-viewer.desktop", "[Desktop Entry]\nType=Application\nName=Picture Viewer\n");
        write("google-chrome.desktop", "[Desktop Entry]\nType=Application\nName=Google Chrome\n");
    }

    void SetUp() override
    {
        if (!test::inDesktopSession())
            GTEST_SKIP() << "runs inside tests/support/desktop-session";
        ASSERT_TRUE(maker.running()) << WindowMaker::program().toStdString();
        // The probes given no sources read the desktop, as in the program.
        ContextProbe::useDesktop(Platform::shared().windowList(), Platform::shared().desktopApps());
    }

    WindowMaker::Made make(WindowMaker& m, const QRect& rect, const QStringList& options = {})
    {
        std::optional<WindowMaker::Made> made = m.map(rect, options);
        EXPECT_TRUE(made) << m.lastError().toStdString();
        return made.value_or(WindowMaker::Made{});
    }
    WindowMaker::Made make(const QRect& rect, const QStringList& options = {}) { return make(maker, rect, options); }

    std::optional<ContextProbe::Window> at(QPoint point) { return ContextProbe::window(point); }

    qint32 helperPid() const { return qint32(maker.pid()); }

    WindowMaker maker;
};

TEST_F(ContextProbeDesktopTest, NamesTheApplicationOfTheWindowUnderThePoint)
{
    const QString comm = DesktopApps::processName(maker.pid()).value();
    const struct {
        QStringList options;
        ContextProbe::Window expected; // pid filled in below
    } cases[] = {
        // StartupWMClass of an installed entry.
        {{classOption("sampleed", "SampleEd"), titleOption("notes.txt — Sample")},
         {"Sample Editor", "notes.txt — Sample", "tolvan-sample", {}}},
        // The entry's id is the instance …
        {{classOption("tolvan-viewer", "Viewer"), titleOption("cat.png")},
         {"Picture Viewer", "cat.png", "tolvan-viewer", {}}},
        // … or the lower-case class.
        {{classOption("chrome", "Google-chrome"), titleOption("Tab")}, {"Google Chrome", "Tab", "google-chrome", {}}},
        // No entry: the class names it.
        {{classOption("zork", "Zork"), titleOption("West of House")}, {"Zork", "West of House", "Zork", {}}},
        // No class: the process's command name, and no id.
        {{titleOption("untitled")}, {comm, "untitled", std::nullopt, {}}},
        // An empty title is no title.
        {{classOption("zork", "Zork")}, {"Zork", std::nullopt, "Zork", {}}},
    };
    for (const auto& c : cases) {
        const WindowMaker::Made made = make({400, 300, 300, 200}, c.options);
        ContextProbe::Window expected = c.expected;
        expected.pid = helperPid();
        EXPECT_EQ(at(made.client.center()), expected) << c.options.join(' ').toStdString();
    }
}

TEST_F(ContextProbeDesktopTest, PassesOverWindowsThatAreNotAnotherApplicationsOrdinaryWindow)
{
    const WindowMaker::Made base = make({300, 200, 600, 400}, {titleOption("base")});
    const QPoint point = base.client.center();
    const QRect over(point.x() - 50, point.y() - 50, 100, 100);
    const QStringList skipped[] = {
        {"opacity=0"},
        {"pid=none"},
        {"pid=" + QString::number(QCoreApplication::applicationPid())},
        {"type=DOCK"},
        {"type=MENU"},
        {"type=NOTIFICATION"},
    };
    for (const QStringList& options : skipped) {
        make(over, options + QStringList{titleOption("cover"), "bare"});
        EXPECT_EQ(at(point).value_or(ContextProbe::Window{}).title, QStringLiteral("base"))
            << options.join(' ').toStdString();
    }
    // A window that sets an opacity above 0 or an ordinary type is taken.
    const QStringList taken[] = {{"opacity=1"}, {"type=DIALOG"}, {"type=UTILITY"}, {"type=TOOLBAR"}, {"type=NORMAL"}};
    for (const QStringList& options : taken) {
        const QString title = "cover " + options.join(' ');
        make(over, options + QStringList{titleOption(title), "bare"});
        EXPECT_EQ(at(point).value_or(ContextProbe::Window{}).title, title);
    }
}

TEST_F(ContextProbeDesktopTest, OwnWindowsAreSkipped)
{
    const WindowMaker::Made base = make({300, 200, 600, 400}, {titleOption("under the overlay")});
    QWidget own;
    own.setWindowTitle("Tolvan overlay");
    own.setGeometry(base.client.adjusted(20, 20, -20, -20));
    own.show();
    ASSERT_TRUE(waitUntil([&] { return own.isVisible() && own.windowHandle() && own.windowHandle()->isExposed(); }, 3000));
    QApplication::processEvents();
    EXPECT_EQ(at(base.client.center()).value_or(ContextProbe::Window{}).title, QStringLiteral("under the overlay"));
}

TEST_F(ContextProbeDesktopTest, EdgesAndFrame)
{
    // Decorated, so a point in the title bar is above the client area.
    const WindowMaker::Made lower = make({300, 200, 600, 400}, {titleOption("lower")});
    const WindowMaker::Made upper = make({500, 300, 200, 150}, {titleOption("upper")});
    ASSERT_GT(upper.top, 0);
    const QRect framed = upper.framed();
    const struct {
        QPoint point;
        QString title;
    } cases[] = {
        {framed.topLeft(), "upper"},                                   // the minimum edges are in
        {QPoint(framed.left(), framed.bottom()), "upper"},             // QRect's bottom() is the last row
        {QPoint(framed.right() + 1, framed.top() + 10), "lower"},      // the maximum edges are out
        {QPoint(framed.left() + 10, framed.bottom() + 1), "lower"},
        {QPoint(upper.client.center().x(), upper.client.top() - 1), "upper"}, // title bar
    };
    for (const auto& c : cases)
        EXPECT_EQ(at(c.point).value_or(ContextProbe::Window{}).title, c.title)
            << c.point.x() << "," << c.point.y();
    (void)lower;
}

TEST_F(ContextProbeDesktopTest, ContextOfARectangleIsTheWindowUnderItsCentre)
{
    const WindowMaker::Made left = make({200, 200, 300, 300}, {classOption("zork", "Zork"), titleOption("left")});
    make({600, 200, 300, 300}, {classOption("zork", "Zork"), titleOption("right")});
    // The rectangle reaches over both; its centre is on the left one.
    const QRectF rect(left.client.center().x() - 100, left.client.center().y() - 50, 500, 100);
    ASSERT_TRUE(left.framed().contains(rect.center().toPoint()));
    EXPECT_EQ(ContextProbe::context(rect, 1.5), (CaptureContext{"Zork", "left", 1.5, "Zork", helperPid()}));
}

TEST_F(ContextProbeDesktopTest, FrontmostIsTheActiveWindowsApplication)
{
    WindowMaker other;
    ASSERT_TRUE(other.running());
    const WindowMaker::Made mine = make({200, 200, 300, 200}, {classOption("sampleed", "SampleEd"), titleOption("a")});
    const WindowMaker::Made second = make({250, 250, 300, 200}, {classOption("sampleed", "SampleEd"), titleOption("b")});
    const WindowMaker::Made theirs = make(other, {700, 200, 300, 200}, {classOption("zork", "Zork"), titleOption("z")});

    ASSERT_TRUE(maker.activate(mine.id)) << maker.lastError().toStdString();
    EXPECT_EQ(ContextProbe::frontmost(), (CaptureContext{"Sample Editor", "a", 2, "tolvan-sample", helperPid()}));
    // The active window's title when that pid owns it …
    EXPECT_EQ(ContextProbe::focusedWindowTitle(helperPid()), QStringLiteral("a"));
    // … else the pid's topmost window's.
    EXPECT_EQ(ContextProbe::focusedWindowTitle(qint32(other.pid())), QStringLiteral("z"));
    EXPECT_EQ(ContextProbe::focusedWindowTitle(0x7FFFFFF0), std::nullopt);

    // Nothing under the centre: the frontmost application, with the scale given.
    const QRectF nowhere(1800, 1000, 20, 20);
    ASSERT_FALSE(ContextProbe::window(nowhere.center()));
    ASSERT_TRUE(other.activate(theirs.id));
    EXPECT_EQ(ContextProbe::context(nowhere, 1.25), (CaptureContext{"Zork", "z", 1.25, "Zork", qint32(other.pid())}));
    ASSERT_TRUE(maker.activate(second.id));
    EXPECT_EQ(ContextProbe::focusedWindowTitle(helperPid()), QStringLiteral("b"));
}

TEST_F(ContextProbeDesktopTest, OwnApplicationFrontmostGivesNothing)
{
    QWidget own;
    own.setWindowTitle("Tolvan settings");
    own.setGeometry(1700, 900, 150, 100);
    own.show();
    ASSERT_TRUE(waitUntil([&] { return own.windowHandle() && own.windowHandle()->isExposed(); }, 3000));
    own.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &own; }, 3000));
    // Over our own window and nothing else: no window, and we are frontmost.
    const QRectF rect(own.geometry());
    EXPECT_EQ(ContextProbe::context(rect, 3), (CaptureContext{{}, {}, 3, {}, {}}));
    EXPECT_EQ(ContextProbe::frontmost(), CaptureContext{});
}

} // namespace
} // namespace tolvan
