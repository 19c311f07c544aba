#include "ui/PanelCut.h"

#include "Looks.h"
#include "platform/PanelShapes.h"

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

// A desktop whose compositor the test starts and stops.
struct SwitchedShapes : PanelShapes {
    bool on = false;
    std::function<void()> changed;
    QList<std::pair<quint64, QRegion>> shown;
    bool setInputRegion(quint64, const QRegion&) override { return true; }
    bool setVisibleRegion(quint64 window, const QRegion& region) override
    {
        shown.append({window, region});
        return true;
    }
    bool compositing() override { return on; }
    bool watchCompositing(std::function<void()> f) override
    {
        changed = std::move(f);
        return true;
    }
    void turn(bool compositing)
    {
        on = compositing;
        changed();
    }
};

TEST(PanelCut, WindowsFollowACompositorThatStartsOrStopsWhileTheyShow)
{
    PanelShapes* handed = PanelCut::shapes();
    SwitchedShapes desktop;
    PanelCut::setShapes(desktop);
    ASSERT_TRUE(desktop.changed);

    const QRegion card = PanelCut::rounded(QRectF(0, 0, 120, 40), 14);
    QWidget panel, empty;
    panel.resize(120, 40);
    empty.resize(50, 20);
    empty.winId();
    auto gone = std::make_unique<QWidget>();
    PanelCut::apply(panel, card);
    PanelCut::apply(*gone, card);
    PanelCut::apply(empty, QRegion());
    EXPECT_EQ(panel.mask(), card);
    // A window that paints nothing shows nothing, not its one masked pixel.
    ASSERT_EQ(desktop.shown.size(), 1);
    EXPECT_EQ(desktop.shown[0], std::make_pair(quint64(empty.winId()), QRegion()));
    gone.reset(); // forgotten, never cut again

    desktop.turn(true);
    EXPECT_TRUE(panel.mask().isEmpty());
    EXPECT_TRUE(empty.mask().isEmpty());
    desktop.turn(false);
    EXPECT_EQ(panel.mask(), card);
    EXPECT_EQ(empty.mask(), QRegion(0, 0, 1, 1));
    EXPECT_EQ(desktop.shown.size(), 2);

    // With a compositor from the start nothing is cut.
    desktop.turn(true);
    QWidget later;
    later.resize(120, 40);
    PanelCut::apply(later, card);
    EXPECT_TRUE(later.mask().isEmpty());

    if (handed)
        PanelCut::setShapes(*handed);
}

} // namespace
} // namespace tolvan
