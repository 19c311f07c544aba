#include "ui/KeyCap.h"
#include "menu/PanelRow.h"
#include "menu/QuickAction.h"
#include "menu/RowLabel.h"
#include "menu/Thumbnail.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QFile>
#include <QHoverEvent>
#include <QImage>
#include <QMouseEvent>
#include <QTemporaryDir>

using namespace tolvan;
using tolvan::test::waitUntil;

namespace {

void enter(QWidget* widget, QPointF at)
{
    QEnterEvent event(at, widget->mapToGlobal(at), widget->mapToGlobal(at));
    QApplication::sendEvent(widget, &event);
    QHoverEvent hover(QEvent::HoverEnter, at, widget->mapToGlobal(at), QPointF(-1, -1));
    QApplication::sendEvent(widget, &hover);
}

void leave(QWidget* widget)
{
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(widget, &event);
    QHoverEvent hover(QEvent::HoverLeave, QPointF(-1, -1), QPointF(-1, -1), QPointF(0, 0));
    QApplication::sendEvent(widget, &hover);
}

void clickAt(QWidget* widget, QPointF at)
{
    QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

QString writeImage(const QString& path, QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    EXPECT_TRUE(image.save(path, "PNG"));
    return path;
}

} // namespace

TEST(RowViews, Sizes)
{
    RowLabel label;
    label.set("folder", "Project · A");
    PanelRow row;
    row.set("Settings…", "Ctrl+,");
    QuickAction tile;
    tile.set("pin", "Pin", "Pin an area…");
    KeyCap cap(KeyCap::Size::small);
    cap.setSymbol("Alt");
    KeyCap narrow(KeyCap::Size::small);
    narrow.setSymbol("1");
    Thumbnail thumbnail;
    for (QWidget* w : std::initializer_list<QWidget*>{&label, &row, &tile, &cap, &narrow, &thumbnail}) {
        w->resize(w->sizeHint().expandedTo(w->minimumSizeHint()));
        w->show();
    }
    EXPECT_GE(label.height(), 40);
    EXPECT_EQ(row.height(), 28);
    EXPECT_GE(tile.height(), 44);
    EXPECT_GE(narrow.width(), 20);
    EXPECT_GE(narrow.height(), 20);
    EXPECT_GT(cap.width(), narrow.width());
    EXPECT_EQ(thumbnail.size(), QSize(90, 58));
}

TEST(RowViews, HoverOnlyUnderThePointerAndNotAfterAReopen)
{
    PanelRow row;
    row.resize(328, 28);
    row.show();
    EXPECT_FALSE(row.hover());
    enter(&row, {20, 10});
    EXPECT_TRUE(row.hover());
    leave(&row);
    EXPECT_FALSE(row.hover());
    enter(&row, {20, 10});
    // Closing the menu takes the pointer away without a leave event.
    row.hide();
    row.show();
    EXPECT_FALSE(row.hover());

    QuickAction tile;
    int clicks = 0;
    tile.action = [&] { ++clicks; };
    tile.set("pin", "Pin", "Pin an area…");
    tile.resize(78, 48);
    tile.show();
    // The corner lies outside the rounded shape: no hover, no click.
    enter(&tile, {0.5, 0.5});
    EXPECT_FALSE(tile.hover());
    clickAt(&tile, {0.5, 0.5});
    EXPECT_EQ(clicks, 0);
    enter(&tile, {39, 24});
    EXPECT_TRUE(tile.hover());
    clickAt(&tile, {39, 24});
    EXPECT_EQ(clicks, 1);
    tile.hide();
    EXPECT_FALSE(tile.hover());
    EXPECT_EQ(tile.toolTip(), "Pin an area…");
}

TEST(RowViews, DetailIsShortenedInTheMiddleToItsLines)
{
    const QString detail = "The last session is in " + QString(300, u'a') + " the end";
    RowLabel one;
    one.set("folder", "Move to another project", detail, true, 1);
    one.resize(328, one.heightForWidth(328));
    ASSERT_EQ(one.detailShown().size(), 1);
    EXPECT_TRUE(one.detailShown().first().startsWith("The last"));
    EXPECT_TRUE(one.detailShown().first().contains(u'…'));
    EXPECT_TRUE(one.detailShown().first().endsWith("end"));

    RowLabel two;
    two.set("folder", "Move to another project", detail, true, 2);
    two.resize(328, two.heightForWidth(328));
    ASSERT_EQ(two.detailShown().size(), 2);
    EXPECT_TRUE(two.detailShown().last().endsWith("the end"));
    EXPECT_TRUE(two.detailShown().join(" ").contains(u'…'));
    EXPECT_GT(two.height(), one.height());

    RowLabel plain;
    plain.set("folder", "Project · A");
    EXPECT_EQ(plain.heightForWidth(328), RowLabel::minimumRowHeight);
    EXPECT_TRUE(plain.detailShown().isEmpty());
}

TEST(RowViews, QuickActionShrinksItsTitleBeforeShortening)
{
    QuickAction tile;
    tile.set("pin", "Pin", {});
    tile.resize(70, 48);
    EXPECT_EQ(tile.titleSize(), 11);
    EXPECT_EQ(tile.titleShown(), "Pin");
    tile.set("pin", "Capture the whole", {});
    EXPECT_LT(tile.titleSize(), 11);
    EXPECT_GE(tile.titleSize(), 9);
    tile.set("pin", "Capture the whole page with everything", {});
    EXPECT_EQ(tile.titleSize(), 9);
    EXPECT_TRUE(tile.titleShown().endsWith(u'…'));
}

TEST(RowViews, ThumbnailLoadsInPlaceAndKeepsTheNewestFile)
{
    QTemporaryDir dir;
    Thumbnail thumbnail;
    int loads = 0;
    QObject::connect(&thumbnail, &Thumbnail::loaded, [&] { ++loads; });

    thumbnail.setPath(dir.filePath("missing.png"));
    EXPECT_TRUE(thumbnail.image().isNull());

    const QString red = writeImage(dir.filePath("1.png"), {40, 30}, Qt::red);
    thumbnail.setPath(red);
    ASSERT_TRUE(waitUntil([&] { return !thumbnail.image().isNull(); }));
    EXPECT_EQ(thumbnail.image().pixelColor(0, 0), QColor(Qt::red));

    // The same file again: nothing to load.
    const int before = loads;
    thumbnail.setPath(red);
    QCoreApplication::processEvents();
    EXPECT_EQ(loads, before);

    // A big file, then at once a small one: whichever decode ends last, the
    // newer file is what shows.
    const QString big = writeImage(dir.filePath("big.png"), {3000, 3000}, Qt::green);
    const QString small = writeImage(dir.filePath("2.png"), {20, 10}, Qt::blue);
    thumbnail.setPath(big);
    thumbnail.setPath(small);
    ASSERT_TRUE(waitUntil([&] { return !thumbnail.image().isNull(); }));
    waitUntil([] { return false; }, 1500);
    EXPECT_EQ(thumbnail.image().size(), QSize(20, 10));

    // A shot number used again: the same path now holds another picture.
    ASSERT_TRUE(QFile::remove(small));
    writeImage(small, {24, 12}, Qt::yellow);
    thumbnail.setPath(small);
    ASSERT_TRUE(waitUntil([&] { return thumbnail.image().size() == QSize(24, 12); }));
    EXPECT_EQ(thumbnail.image().pixelColor(0, 0), QColor(Qt::yellow));
}
