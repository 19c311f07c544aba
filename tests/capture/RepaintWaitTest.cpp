// The wait of a freeze for the windows below a hidden panel. Without a
// compositor they repaint what the panel exposed in steps: the server
// clears it to the window's background, the window then draws its text,
// one exposed rectangle after another. The freeze must take the picture
// after the last step, not at the first change.
#include "capture/X11CaptureBackend.h"
#include "platform/ScreenGrabber.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QMutex>

#include <chrono>

using namespace tolvan;
using namespace std::chrono_literals;

namespace {

QImage filled(QColor colour)
{
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// The covered area's steps, one per grab from `from[i]` on: what the
// display shows at each grab.
class SteppingGrabber : public ScreenGrabber {
public:
    explicit SteppingGrabber(QList<std::pair<int, QImage>> steps)
        : m_steps(std::move(steps))
    {
    }
    std::expected<QImage, Error> grab(const QRect&) override
    {
        QMutexLocker lock(&m_mutex);
        ++m_grabs;
        QImage shown;
        for (const auto& [from, image] : m_steps)
            if (m_grabs >= from)
                shown = image;
        return shown;
    }
    QSize desktopSize() override { return {}; }
    bool usesSharedMemory() override { return false; }
    bool showsBelowAtOnce(const QRect& rect, const QSet<quint64>&) override { return atOnce.contains(rect); }
    int grabs()
    {
        QMutexLocker lock(&m_mutex);
        return m_grabs;
    }

    // The areas the display shows at once: no window lies below, or only
    // windows whose contents it keeps.
    QList<QRect> atOnce;

private:
    QMutex m_mutex;
    QList<std::pair<int, QImage>> m_steps;
    int m_grabs = 0;
};

const QImage panel = filled(QColor(30, 90, 200));
const QImage background = filled(Qt::white);
const QImage halfDrawn = [] {
    QImage image = background;
    for (int x = 0; x < 20; ++x)
        image.setPixel(x, 10, qRgb(0, 0, 0));
    return image;
}();
const QImage text = [] {
    QImage image = halfDrawn;
    for (int x = 20; x < 40; ++x)
        image.setPixel(x, 10, qRgb(0, 0, 0));
    return image;
}();
const QRect area(100, 100, 40, 20);

} // namespace

TEST(RepaintWait, EndsWithTheLastStepOfTheRepaintNotTheFirstChange)
{
    // The panel for two grabs, the background, half the text, then all.
    SteppingGrabber grabber({{1, panel}, {3, background}, {5, halfDrawn}, {7, text}});
    EXPECT_EQ(X11CaptureBackend::awaitRepaint(grabber, {{area, panel}}, {60ms, 2000ms}).settled, QList<QRect>{area});
    const auto shown = grabber.grab(area);
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(*shown, text);
}

TEST(RepaintWait, EndsAtTheLimitWhenNothingBelowRepaintsOrItNeverHoldsStill)
{
    SteppingGrabber still({{1, panel}});
    QElapsedTimer timer;
    timer.start();
    // Not settled: what shows there is not kept for the next freeze.
    EXPECT_TRUE(X11CaptureBackend::awaitRepaint(still, {{area, panel}}, {60ms, 300ms}).settled.isEmpty());
    EXPECT_GE(timer.elapsed(), 290);
    EXPECT_LT(timer.elapsed(), 10000);

    // A video below: every grab shows another frame.
    QList<std::pair<int, QImage>> frames{{1, panel}};
    for (int i = 2; i < 2000; ++i)
        frames.append({i, filled(QColor(i % 256, (i / 256) % 256, 7))});
    SteppingGrabber playing(frames);
    timer.restart();
    EXPECT_TRUE(X11CaptureBackend::awaitRepaint(playing, {{area, panel}}, {60ms, 300ms}).settled.isEmpty());
    EXPECT_GE(timer.elapsed(), 290);
    EXPECT_LT(timer.elapsed(), 10000);
}

TEST(RepaintWait, AnAreaRepaintedAtOnceCostsOnlyTheMomentItHoldsStill)
{
    SteppingGrabber grabber({{1, panel}, {2, text}});
    QElapsedTimer timer;
    timer.start();
    X11CaptureBackend::awaitRepaint(grabber, {{area, panel}}, {60ms, 20000ms});
    EXPECT_GE(timer.elapsed(), 60);
    EXPECT_LT(timer.elapsed(), 10000);
    EXPECT_EQ(*grabber.grab(area), text);
}

TEST(RepaintWait, AnAreaTheDisplayShowsAtOnceIsNotWaitedFor)
{
    // Nothing below repaints: an area with a window below would be grabbed
    // until the limit.
    SteppingGrabber grabber({{1, background}});
    grabber.atOnce = {area};
    EXPECT_EQ(X11CaptureBackend::awaitRepaint(grabber, {{area, panel}}, {60ms, 20000ms}).awaited, 0);
    EXPECT_EQ(grabber.grabs(), 0);

    // Beside an area that has a window below, only that one is waited for.
    const QRect overWindow(300, 100, 40, 20);
    SteppingGrabber mixed({{1, panel}, {2, text}});
    mixed.atOnce = {area};
    const X11CaptureBackend::Repainted repainted =
        X11CaptureBackend::awaitRepaint(mixed, {{area, panel}, {overWindow, panel}}, {20ms, 20000ms});
    EXPECT_EQ(repainted.awaited, 1);
    EXPECT_EQ(repainted.settled, QList<QRect>{overWindow});
    EXPECT_GT(mixed.grabs(), 1);
    EXPECT_EQ(*mixed.grab(overWindow), text);
}
