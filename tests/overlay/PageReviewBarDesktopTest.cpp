// The page review's bar and the browser alert on the test desktop, grabbed
// to pictures in both palettes and checked as a person would.
#include "overlay/PageReviewBar.h"
#include "page/PageService.h"

#include "capture/CaptureExclusions.h"
#include "island/PanelWindow.h"
#include "support/WaitUntil.h"
#include "support/WindowShot.h"
#include "support/XTestClient.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QWindow>

#include <xcb/xcb.h>
#include <X11/keysym.h>

namespace tolvan {
namespace {

using test::waitUntil;

QPalette palette(bool dark)
{
    QPalette p = QStyleFactory::create(QStringLiteral("Fusion"))->standardPalette();
    if (dark) {
        p.setColor(QPalette::Window, QColor(40, 40, 44));
        p.setColor(QPalette::Base, QColor(52, 52, 58));
        p.setColor(QPalette::Button, QColor(62, 62, 68));
        p.setColor(QPalette::WindowText, QColor(235, 235, 240));
        p.setColor(QPalette::ButtonText, QColor(235, 235, 240));
        p.setColor(QPalette::Text, QColor(235, 235, 240));
    }
    return p;
}

QString theme(bool dark)
{
    return dark ? QStringLiteral("dark") : QStringLiteral("light");
}

TEST(PageReviewBarDesktopTest, TheBarAtZeroAndThreePlaces)
{
    const QPalette before = QApplication::palette();
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const ScreenFacts facts = ScreenFacts::of(*screen);
    for (const bool dark : {false, true}) {
        QApplication::setPalette(palette(dark));
        int undos = 0, dones = 0, cancels = 0;
        PageReviewBar bar(facts, [&] { ++undos; }, [&] { ++dones; }, [&] { ++cancels; });
        PanelWindow* panel = bar.panel();
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(waitUntil([&] { return panel->isMapped() && panel->windowHandle()->isExposed(); }));
        EXPECT_TRUE(CaptureExclusions::windowNumbers().contains(panel->windowNumber()));

        // Centred, 24 points above the visible bottom; buttons from the right.
        const QRectF visible = facts.visibleFrame.isEmpty() ? facts.frame : facts.visibleFrame;
        EXPECT_EQ(panel->geometry(), QRect(int(visible.center().x() - 330), int(visible.bottom() - 72), 660, 48));
        EXPECT_EQ(bar.cancelButton()->geometry().right() + 1, 646);
        EXPECT_EQ(bar.doneButton()->geometry().right() + 1 + 6, bar.cancelButton()->x());
        EXPECT_EQ(bar.undoButton()->geometry().right() + 1 + 6, bar.doneButton()->x());
        for (QPushButton* b : {bar.undoButton(), bar.doneButton(), bar.cancelButton()})
            EXPECT_NEAR(b->geometry().center().y(), 24, 1) << b->text().toStdString();

        for (const int places : {0, 3}) {
            bar.update(places);
            // Drawn by the server before it is grabbed.
            (void)waitUntil([] { return false; }, 200);
            EXPECT_EQ(bar.undoButton()->isEnabled(), places > 0);
            // The whole text is shown, not an elided one.
            EXPECT_EQ(bar.label()->text(), PageReviewBar::labelText(places));
            test::expectTextsFit(*panel);
            test::expectControls(*panel, {QStringLiteral("places"), QStringLiteral("undo"), QStringLiteral("done"),
                                          QStringLiteral("cancel")});
            const test::WindowShot shot =
                test::WindowShot::take(*panel, QStringLiteral("page-review-bar-%1-%2").arg(places).arg(theme(dark)));
            EXPECT_FALSE(shot.blank());
        }

        // Return presses Done once the bar has the keyboard.
        ASSERT_TRUE(waitUntil([&] {
            if (!panel->isActiveWindow())
                panel->activateWindow();
            return panel->isActiveWindow() && QGuiApplication::focusWindow() == panel->windowHandle();
        }));
        test::XTestClient hands;
        ASSERT_TRUE(hands.ok());
        hands.tapKey(XK_Return);
        ASSERT_TRUE(waitUntil([&] { return dones == 1; }));
        bar.undoButton()->click();
        bar.cancelButton()->click();
        ASSERT_TRUE(waitUntil([&] { return undos == 1 && cancels == 1; }));
        EXPECT_EQ(dones, 1);

        const quint64 number = panel->windowNumber();
        bar.close();
        EXPECT_FALSE(CaptureExclusions::windowNumbers().contains(number));
        EXPECT_EQ(bar.panel(), nullptr);
    }
    QApplication::setPalette(before);
}

TEST(PageReviewBarDesktopTest, TheBrowserAlert)
{
    const QPalette before = QApplication::palette();
    const ScriptableBrowser chromium{"chromium", "Chromium", std::nullopt};
    for (const bool dark : {false, true}) {
        QApplication::setPalette(palette(dark));
        for (const auto hint : {ScriptableBrowser::Hint::notAllowed, ScriptableBrowser::Hint::javascriptOff}) {
            QPointer<QMessageBox> box = PageService::explainPageReviewSetting(chromium, hint);
            ASSERT_TRUE(waitUntil([&] { return box && box->windowHandle() && box->windowHandle()->isExposed(); }));
            // Painted once the window manager has framed and shown it.
            (void)waitUntil([] { return false; }, 300);
            EXPECT_EQ(box->text(), QStringLiteral("Edits along a page need one setting in Chromium"));
            EXPECT_EQ(box->informativeText(),
                      hint == ScriptableBrowser::Hint::notAllowed
                          ? QStringLiteral("Start Chromium with the option --remote-debugging-port=9222, then start "
                                           "the edits again.")
                          : QStringLiteral("Chromium did not say how far its page is scrolled"));
            ASSERT_EQ(box->buttons().size(), 1);
            EXPECT_EQ(box->buttons().first()->text(), QStringLiteral("OK"));
            test::expectTextsFit(*box);
            const bool port = hint == ScriptableBrowser::Hint::notAllowed;
            const test::WindowShot shot = test::WindowShot::take(
                *box, QStringLiteral("page-review-alert-%1-%2").arg(port ? "port" : "scroll", theme(dark)));
            EXPECT_FALSE(shot.blank());
            box->buttons().first()->click();
            ASSERT_TRUE(waitUntil([&] { return !box; }));
        }
    }
    QApplication::setPalette(before);
}

} // namespace
} // namespace tolvan
