#include "ui/PanelCut.h"

#include "Looks.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QPainterPath>

namespace tolvan {
namespace {

TEST(PanelCut, ARoundedCutLeavesTheCornersOutAndKeepsTheSides)
{
    const QRegion cut = PanelCut::rounded(QRectF(0, 0, 120, 40), 14);
    EXPECT_EQ(cut.boundingRect(), QRect(0, 0, 120, 40));
    for (const QPoint out : {QPoint(0, 0), QPoint(119, 0), QPoint(0, 39), QPoint(119, 39), QPoint(2, 2)})
        EXPECT_FALSE(cut.contains(out)) << out.x() << "," << out.y();
    for (const QPoint in : {QPoint(60, 0), QPoint(60, 39), QPoint(0, 20), QPoint(119, 20), QPoint(60, 20)})
        EXPECT_TRUE(cut.contains(in)) << in.x() << "," << in.y();
    EXPECT_TRUE(PanelCut::region(QPainterPath()).isEmpty());

    // The cut panel as a desktop without a compositor shows it.
    for (const test::Theme& theme : test::themes) {
        const QPalette palette = test::settingsPalette(theme.dark);
        QImage image(120, 40, QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter painter(&image);
        painter.setClipRegion(cut);
        painter.fillRect(image.rect(), palette.color(QPalette::Window));
        painter.end();
        test::save(image, QStringLiteral("panel-cut"), theme);
    }
}

TEST(PanelCut, WithoutACompositorTheWindowIsCutToWhatItPaints)
{
    // The tests run on no desktop, where no compositor blends.
    QWidget panel;
    panel.resize(120, 40);
    const QRegion cut = PanelCut::rounded(QRectF(panel.rect()), 14);
    PanelCut::apply(panel, cut);
    EXPECT_EQ(panel.mask(), cut);
    // Nothing painted shows nothing rather than the whole window.
    PanelCut::apply(panel, QRegion());
    EXPECT_EQ(panel.mask(), QRegion(0, 0, 1, 1));
}

} // namespace
} // namespace tolvan
