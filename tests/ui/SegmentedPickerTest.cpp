#include "ui/SegmentedPicker.h"

#include "Looks.h"
#include "support/WindowShot.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QButtonGroup>

namespace tolvan {
namespace {

TEST(SegmentedPicker, TheChosenSegmentIsFilledAndEveryTitleShowsWhole)
{
    for (const test::Theme& theme : test::themes) {
        SCOPED_TRACE(theme.name);
        const test::ThemePalette palette(theme);
        QButtonGroup group;
        SegmentedPicker picker(&group, {{QStringLiteral("Today"), 0},
                                        {QStringLiteral("This week"), 4},
                                        {QStringLiteral("All time"), 9}});
        ASSERT_EQ(group.buttons().size(), 3);
        EXPECT_TRUE(group.exclusive());
        group.button(4)->setChecked(true);
        picker.resize(picker.sizeHint());
        picker.show();
        test::expectTextsFit(picker);
        const QImage image = test::looks(picker, QStringLiteral("segmented-picker"), theme);
        EXPECT_GT(test::colours(image), 8);
        const QColor accent = picker.palette().color(QPalette::Highlight);
        // A point inside each segment, clear of its title.
        for (const int id : {0, 4, 9}) {
            const QRect segment = group.button(id)->geometry();
            const QRgb pixel = image.pixel(segment.left() + 4, segment.center().y());
            const bool filled = std::abs(qRed(pixel) - accent.red()) + std::abs(qGreen(pixel) - accent.green())
                                    + std::abs(qBlue(pixel) - accent.blue())
                                < 16;
            EXPECT_EQ(filled, id == 4) << id;
        }
        // Segments stand side by side without gaps, in the given order.
        EXPECT_EQ(group.button(0)->geometry().right() + 1, group.button(4)->geometry().left());
        EXPECT_EQ(group.button(4)->geometry().right() + 1, group.button(9)->geometry().left());
        group.button(9)->click();
        EXPECT_EQ(group.checkedId(), 9);
    }
}

} // namespace
} // namespace tolvan
