// Toasts: the HUD first, else a bottom card under the pointer.
#include "island/ToastPresenter.h"

#include "IslandTestSupport.h"
#include "capture/CaptureExclusions.h"
#include "core/Toast.h"
#include "island/PanelWindow.h"
#include "support/WaitUntil.h"
#include "ui/GlassCard.h"

#include <gtest/gtest.h>

#include <QGraphicsEffect>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include <cmath>
#include <limits>
#include <thread>

namespace tolvan {
namespace {

TEST(ToastPresenterTest, CardFrameSitsAboveTheBottomOfTheVisibleArea)
{
    ScreenFacts screen;
    screen.frame = QRectF(1920, 0, 1512, 982);
    screen.visibleFrame = QRectF(1920, 24, 1512, 900); // a top panel and a bottom taskbar
    struct Case {
        double labelWidth;
        QRectF expected;
    };
    const Case cases[] = {
        {300, QRectF(1920 + 586, 924 - 90 - 40, 340, 40)},
        {0, QRectF(1920 + 736, 794, 40, 40)},
        {299.2, QRectF(1920 + 586, 794, 340, 40)},   // the label's width rounds up
        {5000, QRectF(1920 + 20, 794, 1472, 40)},    // never wider than the screen
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToastPresenter::frame(QSizeF(c.labelWidth, 17), screen), c.expected) << c.labelWidth;

    EXPECT_EQ(ToastPresenter::clampSeconds(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(ToastPresenter::clampSeconds(-3), 0);
    EXPECT_EQ(ToastPresenter::clampSeconds(2.5), 2.5);
    EXPECT_EQ(ToastPresenter::clampSeconds(1e9), 86400);
}

TEST(ToastPresenterTest, TheHudTakesItFirst)
{
    QStringList offered;
    ToastPresenter presenter([&](const QString& text, double) {
        offered << text;
        return true;
    });
    presenter.show(QStringLiteral("Saved"), 3);
    EXPECT_EQ(offered, QStringList{QStringLiteral("Saved")});
    EXPECT_EQ(presenter.panel(), nullptr);
}

TEST(ToastPresenterTest, ACardFadesInIsReplacedAtOnceAndFadesOut)
{
    ToastPresenter presenter([](const QString&, double) { return false; });
    presenter.show(QStringLiteral("First"), 10);
    QPointer<PanelWindow> first = presenter.panel();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isMapped());
    EXPECT_EQ(first->level(), 25);
    EXPECT_TRUE(CaptureExclusions::windowNumbers().contains(first->windowNumber()));
    const QRect visible = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(first->height(), 40);
    EXPECT_EQ(first->geometry().bottom() + 1, visible.bottom() + 1 - 90);
    EXPECT_NEAR(first->geometry().center().x(), visible.center().x(), 1);

    // The second removes the first at once: no fade, no exclusion left.
    presenter.show(QStringLiteral("Second, a little longer"), 0.05);
    EXPECT_FALSE(first && first->isVisible());
    const quint64 firstNumber = first ? first->windowNumber() : 0;
    EXPECT_FALSE(CaptureExclusions::windowNumbers().contains(firstNumber));
    QPointer<PanelWindow> second = presenter.panel();
    ASSERT_TRUE(second);
    EXPECT_GT(second->width(), 80);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first); // dropped, not reused

    // After its time and the 0.3-s fade it is gone and no longer excluded.
    const quint64 number = second->windowNumber();
    EXPECT_TRUE(test::waitUntil([&] { return !second; }, 2000));
    EXPECT_FALSE(CaptureExclusions::windowNumbers().contains(number));
    EXPECT_EQ(presenter.panel(), nullptr);

    // Zero (or NaN) seconds: shown, then fading out at once.
    presenter.show(QStringLiteral("Brief"), std::numeric_limits<double>::quiet_NaN());
    QPointer<PanelWindow> brief = presenter.panel();
    ASSERT_TRUE(brief);
    EXPECT_TRUE(test::waitUntil([&] { return !brief; }, 2000));
}

TEST(ToastPresenterTest, LooksLikeADarkCardWithReadableText)
{
    ToastPresenter presenter([](const QString&, double) { return false; });
    const QString text = QStringLiteral("Picture for the chat is on the clipboard");
    presenter.show(text, 10);
    PanelWindow* panel = presenter.panel();
    ASSERT_TRUE(panel);
    ASSERT_TRUE(test::waitUntil([&] {
        auto* effect = panel->findChild<GlassCard*>()->graphicsEffect();
        return effect && effect->property("opacity").toDouble() >= 1.0;
    }, 2000));
    const QLabel* label = panel->findChild<QLabel*>();
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), text);
    EXPECT_GE(label->geometry().left(), 20);
    EXPECT_LE(label->geometry().right(), panel->width() - 20);
    EXPECT_EQ(panel->width(), label->width() + 40);

    const struct {
        const char* name;
        QColor desktop;
    } themes[] = {{"toast-light", QColor(236, 236, 236)}, {"toast-dark", QColor(40, 42, 48)}};
    for (const auto& theme : themes) {
        const QImage image = test::renderOver(*panel, theme.desktop);
        test::savePicture(image.scaled(image.size() * 2), theme.name);
        const QColor inside = image.pixelColor(10, 20);
        EXPECT_LT(inside.lightness(), 40) << theme.name; // a dark card on either desktop
        EXPECT_EQ(image.pixelColor(0, 0), theme.desktop) << theme.name; // rounded corner
        int white = 0;
        for (int y = 10; y < 30; ++y)
            for (int x = 20; x < panel->width() - 20; ++x)
                white += image.pixelColor(x, y).lightness() > 200 ? 1 : 0;
        EXPECT_GT(white, 100) << theme.name;
    }
}

TEST(ToastPresenterTest, ToastFromAWorkerThreadIsShownOnTheMainThread)
{
    std::thread::id shownOn;
    QString shown;
    Toast::setPresenter([&](const QString& text, double) {
        shownOn = std::this_thread::get_id();
        shown = text;
    });
    std::thread worker([] { Toast::show(QStringLiteral("from a worker"), 2); });
    worker.join();
    EXPECT_TRUE(test::waitUntil([&] { return !shown.isEmpty(); }, 2000));
    EXPECT_EQ(shownOn, std::this_thread::get_id());
    Toast::setPresenter({});
}

} // namespace
} // namespace tolvan
