#include "ui/Toggle.h"

#include "Looks.h"

#include <gtest/gtest.h>

namespace tolvan {
namespace {

// The middle of the white knob's pixels along x; -1 when there is none.
double knobCentre(const QImage& image)
{
    double sum = 0;
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qRed(p) > 250 && qGreen(p) > 250 && qBlue(p) > 250) {
                sum += x;
                ++count;
            }
        }
    return count ? sum / count : -1;
}

bool near(QRgb pixel, const QColor& colour)
{
    return std::abs(qRed(pixel) - colour.red()) + std::abs(qGreen(pixel) - colour.green())
               + std::abs(qBlue(pixel) - colour.blue())
           < 12;
}

TEST(Toggle, TheKnobSitsOnTheSideOfItsStateAndTheTrackIsTheAccentWhenOn)
{
    for (const test::Theme& theme : test::themes)
        for (const bool on : {false, true})
            for (const bool enabled : {true, false}) {
                SCOPED_TRACE(std::string(theme.name) + (on ? " on" : " off") + (enabled ? "" : " disabled"));
                Toggle toggle;
                toggle.setChecked(on);
                toggle.setEnabled(enabled);
                const QImage image = test::looks(
                    toggle,
                    QStringLiteral("toggle-%1%2").arg(on ? "on" : "off", enabled ? "" : "-disabled"), theme);
                EXPECT_EQ(image.size(), QSize(40, 24));
                EXPECT_GT(test::colours(image), 6);
                const QColor accent = toggle.palette().color(QPalette::Highlight);
                // The track's free end, away from the knob.
                const QRgb track = image.pixel(on ? 8 : 32, 12);
                EXPECT_EQ(near(track, accent), on && enabled);
                if (enabled) {
                    const double knob = knobCentre(image);
                    ASSERT_GE(knob, 0);
                    EXPECT_EQ(knob > 20, on) << knob;
                }
            }
}

TEST(Toggle, AClickAnywhereOnItSwitchesIt)
{
    Toggle toggle;
    toggle.resize(toggle.sizeHint());
    toggle.click();
    EXPECT_TRUE(toggle.isChecked());
    toggle.click();
    EXPECT_FALSE(toggle.isChecked());
    EXPECT_TRUE(toggle.text().isEmpty());
}

} // namespace
} // namespace tolvan
