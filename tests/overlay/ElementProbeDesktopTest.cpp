// The element probe against a real Qt application on the test desktop's
// accessibility bus (tests/support/accessible-app.cpp).
#include "core/Preferences.h"
#include "support/OverlayDesktopOf.h"
#include "platform/Platform.h"
#include "platform/WindowList.h"
#include "capture/ElementProbe.h"
#include "overlay/SelectionOverlayController.h"
#include "session/MarkTool.h"
#include "platform/Platform.h"
#include "support/AccessibleApp.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>

#include <csignal>

namespace tolvan {
namespace {

using test::AccessibleApp;

class ElementProbeDesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::inDesktopSession())
            GTEST_SKIP() << "runs inside tests/support/desktop-session";
        ASSERT_TRUE(QFileInfo(AccessibleApp::program()).isExecutable()) << AccessibleApp::program().toStdString();
        tree = Platform::accessibilityTree();
        ASSERT_TRUE(tree->available()) << "the desktop runs an accessibility bus";
    }

    // The chain under a point once the application's tree has answered
    // (it registers on the bus after its window shows).
    std::optional<ElementChain> chainAt(QPointF point, std::optional<quint64> overlay = std::nullopt)
    {
        std::optional<ElementChain> chain;
        test::waitUntil(
            [&] {
                chain = ElementProbe::chain(point, *tree, WindowSnap::Desktop::now(Platform::shared().windowList(), overlay));
                return chain && !chain->elements.isEmpty() && chain->elements[chain->start].info.role == "button";
            },
            10000);
        return chain;
    }

    std::shared_ptr<AccessibilityTree> tree;
};

TEST_F(ElementProbeDesktopTest, TheButtonUnderThePointerWithItsNameAndFrameThroughAWindowOfOurs)
{
    AccessibleApp app;
    ASSERT_TRUE(app.shown);
    // A window of ours over the button, as the overlay would be.
    QWidget ours;
    ours.setGeometry(app.shown->adjusted(-30, -30, 30, 30));
    ours.show();
    ASSERT_TRUE(test::waitUntil([&] { return ours.isVisible(); }));

    const std::optional<ElementChain> chain = chainAt(QRectF(*app.shown).center(), ours.winId());
    ASSERT_TRUE(chain);
    const ElementChain::Element& button = chain->elements[chain->start];
    EXPECT_EQ(button.info.role, "button");
    EXPECT_EQ(button.info.name, "Save");
    EXPECT_EQ(button.frame, QRectF(*app.shown));
    // Its panels enclose it, the window is not in the chain.
    for (const ElementChain::Element& e : chain->elements)
        EXPECT_TRUE(e.frame.contains(button.frame)) << e.info.role.toStdString();
    EXPECT_LE(chain->elements.size(), ElementProbe::maxElements);
}

TEST_F(ElementProbeDesktopTest, TheOverlaysBoxToolHighlightsTheButtonUnderThePointer)
{
    AccessibleApp app;
    ASSERT_TRUE(app.shown);
    const QPointF centre = QRectF(*app.shown).center();
    ASSERT_TRUE(chainAt(centre)) << "the application's tree answers";

    QTemporaryDir temp;
    Preferences prefs(temp.path() + "/settings.ini");
    OverlayTimings timings;
    timings.fade = std::chrono::milliseconds(0);
    SelectionOverlayController overlay(test::overlayDesktop(), nullptr, &prefs, timings);
    QScreen* screen = QGuiApplication::primaryScreen();
    QImage frozen(screen->geometry().size(), QImage::Format_RGB32);
    frozen.fill(Qt::gray);
    QFuture<QList<SelectedRegion>> future = overlay.run(screen, frozen, ImageBudget{}, true, nullptr, {});
    SelectionView* view = overlay.view();
    ASSERT_TRUE(view);
    ASSERT_TRUE(view->probeLoop()) << "smart box on and trusted: the box tool probes";

    const auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, at, view->mapToGlobal(at), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &event);
    };
    // An area around the button, then the box tool.
    const QPointF origin = QPointF(screen->geometry().topLeft());
    const QRectF area = QRectF(*app.shown).adjusted(-60, -60, 60, 60).translated(-origin);
    send(QEvent::MouseButtonPress, area.topLeft(), Qt::LeftButton, Qt::LeftButton);
    for (int i = 1; i <= 4; ++i)
        send(QEvent::MouseMove, area.topLeft() + (area.bottomRight() - area.topLeft()) * i / 4.0, Qt::NoButton,
             Qt::LeftButton);
    send(QEvent::MouseButtonRelease, area.bottomRight(), Qt::LeftButton, Qt::NoButton);
    ASSERT_EQ(view->model().regions().size(), 1);
    int box = 0;
    while (markToolAt(box) && *markToolAt(box) != MarkTool::box)
        ++box;
    ASSERT_TRUE(view->chooseToolByKey(box));

    send(QEvent::MouseMove, centre - origin, Qt::NoButton, Qt::NoButton);
    ASSERT_TRUE(test::waitUntil(
        [&] {
            const auto hover = view->model().hoverRect();
            return hover && hover->second.name == "Save";
        },
        5000));
    EXPECT_EQ(view->model().hoverRect()->first, QRectF(*app.shown).translated(-origin));
    EXPECT_EQ(view->model().hoverRect()->second.role, "button");
    overlay.cancel(SelectionOverlay::CloseReason::escape);
    EXPECT_TRUE(test::waitUntil([&] { return future.isFinished(); }));
}

// This program at twice the scale: its points are half the desktop's pixels.
// The check runs in a second process of this test program started with
// QT_SCALE_FACTOR=2 (the scale is fixed when the application starts).
TEST_F(ElementProbeDesktopTest, AtTwiceTheScaleFramesAreInThisProgramsPoints)
{
    AccessibleApp app;
    ASSERT_TRUE(app.shown);
    const QRect b = *app.shown;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_SCALE_FACTOR", "2");
    env.insert("TOLVAN_PROBE_BUTTON", QStringLiteral("%1 %2 %3 %4").arg(b.x()).arg(b.y()).arg(b.width()).arg(b.height()));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=ElementProbeDesktopTest.ScaledHalf"});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[       OK ] ElementProbeDesktopTest.ScaledHalf")) << output.toStdString();
}

TEST_F(ElementProbeDesktopTest, ScaledHalf)
{
    const QStringList f = qEnvironmentVariable("TOLVAN_PROBE_BUTTON").split(' ');
    if (f.size() != 4)
        GTEST_SKIP() << "run by AtTwiceTheScaleFramesAreInThisProgramsPoints";
    const QRectF pixels(f[0].toInt(), f[1].toInt(), f[2].toInt(), f[3].toInt());
    const QRectF points(pixels.topLeft() / 2, pixels.size() / 2);
    const std::optional<ElementChain> chain = chainAt(points.center());
    ASSERT_TRUE(chain);
    const ElementChain::Element& button = chain->elements[chain->start];
    EXPECT_EQ(button.info.name, "Save");
    EXPECT_EQ(button.frame, points);
}

TEST_F(ElementProbeDesktopTest, AStoppedApplicationGivesNothingInBoundedTime)
{
    AccessibleApp app;
    ASSERT_TRUE(app.shown);
    const QPointF at = QRectF(*app.shown).center();
    ASSERT_TRUE(chainAt(at));
    ::kill(pid_t(app.process.processId()), SIGSTOP);
    QElapsedTimer timer;
    timer.start();
    const std::optional<ElementChain> chain = ElementProbe::chain(at, *tree, WindowSnap::Desktop::now(Platform::shared().windowList()));
    const qint64 ms = timer.elapsed();
    ::kill(pid_t(app.process.processId()), SIGCONT);
    // Cached answers may still give part of a chain; never the bus's own
    // wait of 25 s (the bound leaves a loaded machine room).
    EXPECT_LT(ms, 10'000);
    Q_UNUSED(chain);
}

} // namespace
} // namespace tolvan
