// The real overlay on the test desktop over a screen full of text: what the
// user reads (the areas' text, the chips, the tool strip with its keys) is
// never hidden by a chip, a badge or the loupe. Pictures of the screen go to
// /tmp/overlay-looks, light and dark.
#include "SelectionOverlayFixture.h"

#include "overlay/LoupeView.h"
#include "overlay/NoteCard.h"
#include "overlay/OverlayChips.h"
#include "support/SettingsPalette.h"
#include "support/TestEnvironment.h"
#include "ui/HUDPill.h"

#include <QDir>
#include <QElapsedTimer>
#include <QPainter>

using namespace tolvan;
using namespace tolvan::test;

namespace {

// A page of text lines, dark on light or light on dark.
QImage textScreen(QSize pixels, double scale, bool dark)
{
    QImage image(pixels, QImage::Format_RGB32);
    image.fill(dark ? QColor(30, 32, 36) : QColor(250, 250, 248));
    QPainter painter(&image);
    painter.scale(scale, scale);
    QFont font = painter.font();
    font.setPixelSize(15);
    painter.setFont(font);
    painter.setPen(dark ? QColor(220, 222, 226) : QColor(30, 30, 34));
    const QString line = QStringLiteral("The quick brown fox jumps over the lazy dog: 0123456789 — line %1");
    for (int y = 20, n = 1; y < pixels.height() / scale; y += 22, ++n)
        painter.drawText(QPointF(40, y), line.arg(n));
    return image;
}

class OverlayLooksDesktopTest : public OverlayFixture {
protected:
    void SetUp() override
    {
        if (!inDesktopSession())
            GTEST_SKIP() << "runs inside tests/support/desktop-session";
        OverlayFixture::SetUp();
        original = QApplication::palette();
    }
    void TearDown() override { QApplication::setPalette(original); }

    // The pills shown over the view, by where they are.
    QList<QRect> shownPills() const
    {
        QList<QRect> shown;
        for (HUDPill* pill : view->findChildren<HUDPill*>())
            if (pill->isVisible())
                shown.append(pill->geometry());
        return shown;
    }

    void picture(const QString& name)
    {
        // Taken once the screen holds still: the island may still be
        // sliding in, and a picture of it half way shows it cut.
        QImage shot;
        QElapsedTimer unchanged;
        unchanged.start();
        waitUntil(
            [&] {
                const QImage now = screen->grabWindow(0).toImage();
                if (now.isNull() || now != shot) {
                    shot = now;
                    unchanged.restart();
                }
                return !shot.isNull() && unchanged.elapsed() >= 150;
            },
            3000);
        QDir().mkpath("/tmp/overlay-looks");
        EXPECT_FALSE(shot.isNull());
        EXPECT_TRUE(shot.save(QStringLiteral("/tmp/overlay-looks/%1.png").arg(name)));
    }

    QPalette original;
};

TEST_F(OverlayLooksDesktopTest, ChipsAndTheLoupeHideNothingTheUserReads)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        QApplication::setPalette(settingsPalette(dark));
        frozen = textScreen(frozen.size(), screen->devicePixelRatio(), dark);
        QFuture<QList<SelectedRegion>> future = open();
        ASSERT_TRUE(waitUntil([&] { return view && view->isVisible(); }));

        // Two areas of text, the second 20 below the first: its chip's usual
        // place is over the first area's last lines.
        const QRectF upper(200, 150, 700, 180), lower(200, 350, 700, 170);
        drag(upper.topLeft(), upper.bottomRight());
        drag(lower.topLeft(), lower.bottomRight());
        ASSERT_EQ(view->model().regions().size(), 2);
        ASSERT_TRUE(waitUntil([&] { return view->toolStripRect().has_value(); })) << "no tool strip";
        QCoreApplication::processEvents();

        const OverlayChips::Layout layout = OverlayChips::layout(view->model(), view);
        const QList<QRect> pills = shownPills();
        const QRect strip = view->toolStripRect()->toAlignedRect();
        ASSERT_TRUE(pills.contains(strip));
        const QList<QRectF> areas{upper, lower};
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(i + 1);
            const QRect chip = layout.chips[i].toAlignedRect();
            ASSERT_TRUE(pills.contains(chip)) << "the chip is not shown where it was laid out";
            EXPECT_FALSE(QRectF(chip).intersects(areas[1 - i])) << "a chip over the other area's text";
            EXPECT_FALSE(chip.intersects(strip)) << "a chip under the tool strip";
            EXPECT_FALSE(chip.intersects(layout.chips[1 - i].toAlignedRect())) << "two chips on one another";
        }
        picture(QStringLiteral("chips-%1").arg(dark ? "dark" : "light"));

        // The pointer 40 above the tool strip: the loupe, usually below and
        // right of it, would lie over the strip and its keys.
        LoupeView* loupe = view->loupe();
        ASSERT_TRUE(loupe);
        const QPointF pointer(strip.left() + 120, strip.top() - 40);
        mouse(view, QEvent::MouseMove, pointer, Qt::NoButton, Qt::NoButton);
        ASSERT_TRUE(loupe->isVisible()) << "the loupe hides at " << pointer.x() << "," << pointer.y();
        EXPECT_FALSE(loupe->geometry().intersects(strip)) << "the loupe covers the tool strip";
        if (NoteCard* card = view->noteCard(); card && card->isVisible()) {
            EXPECT_FALSE(loupe->geometry().intersects(card->geometry())) << "the loupe covers the note card";
        }
        EXPECT_LT(loupe->geometry().bottom(), pointer.y()) << "it flips above the pointer";
        picture(QStringLiteral("loupe-%1").arg(dark ? "dark" : "light"));

        overlay->cancel(SelectionOverlay::CloseReason::escape);
        result(future);
        overlay.reset();
        waitUntil([] { return false; }, 200);
    }
}

} // namespace
