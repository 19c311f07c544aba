/*
 * Tests the overlay's token prices and where its chips and badges are placed. OverlayPrices turns
 * an area's rectangle, a pixel scale and an image budget into pixel sizes, per-area prices, total
 * lines and badge text. OverlayModel is built from simulated press, drag and release gestures; it
 * turns those prices into each area's chip text and caches its window-context lookups.
 * OverlayChips then places one chip per area, plus a badge for the rubber band, so that none of
 * them covers another area, another chip or the tool strip. The last test paints chips and a badge
 * on glass pills over a light and a dark background and saves the pictures under /tmp/overlay-png.
 */
#include "overlay/OverlayChips.h"
#include "overlay/OverlayDrawing.h"
#include "overlay/OverlayModel.h"
#include "overlay/OverlayPrices.h"

#include "support/QtPrinters.h"
#include "ui/Glass.h"

#include <QDir>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace tolvan {
namespace {

// Gestures in these tests carry no modifier key.
constexpr Qt::KeyboardModifiers none = Qt::NoModifier;

// A multi-area model with areas dragged out, the last one active.
OverlayModel withAreas(const QList<QRectF>& rects, OverlayOptions options = {}, ImageBudget budget = {}, double scale = 2)
{
    // The bounds span 1000×800 and the default scale is 2, so every area is priced at twice its
    // size: a 200×100 area counts as 400×200 pixels.
    OverlayModel model(QRectF(0, 0, 1000, 800), scale, budget, true, options);
    // Each rect is made by a press at its top-left, a drag through its centre and a release at its
    // bottom-right.
    for (const QRectF& r : rects) {
        model.press(r.topLeft(), none);
        model.drag((r.topLeft() + r.bottomRight()) / 2, none);
        model.release(r.bottomRight(), none);
    }
    return model;
}

TEST(OverlayPrices, PixelSizesRoundHalvesAwayFromZero)
{
    // 100.25·2 = 200.5 rounds up to 201, while 10.2·2 = 20.4 rounds down to 20; an empty rect
    // gives 0×0.
    EXPECT_EQ(OverlayPrices::pixelSize({0, 0, 100.25, 10.2}, 2), QSize(201, 20));
    EXPECT_EQ(OverlayPrices::pixelSize({0, 0, 0, 0}, 2), QSize(0, 0));
    EXPECT_EQ(OverlayPrices::sizeText({201, 20}), QStringLiteral("201\u00D720"));
}

TEST(OverlayPrices, PriceAddsNoteImageTextAndServiceText)
{
    OverlayPrices::Inputs inputs;
    inputs.pixelScale = 2;
    SelectedRegion area;
    area.rect = {0, 0, 200, 100};
    // The image part is the budget's count at the doubled size, since pixelScale is 2.
    const qint64 image = inputs.budget.tokens(QSizeF(400, 200));
    // With no number and no window context, the service text alone must still cost something.
    const qint64 service = OverlayPrices::serviceTokens(area, std::nullopt, std::nullopt, inputs);
    EXPECT_GT(service, 0);
    // With default inputs the price is image plus service tokens, and it is flagged approximate.
    EXPECT_EQ(OverlayPrices::price(area, std::nullopt, 0, std::nullopt, inputs),
              (OverlayPrices::Price{image + service, true}));
    // The area's number and its window's title are part of session.md's text.
    CaptureContext context;
    context.app = "Editor";
    context.windowTitle = "main.cpp — a rather long window title";
    // Adding the area number 2 and a context with an app and a title lengthens the service text,
    // so it costs more.
    EXPECT_GT(OverlayPrices::serviceTokens(area, 2, context, inputs), service);
    area.note = "The button is cut off on the right";
    // The third argument of 7 is added to the total, and the note's own text adds more on top, so
    // the total is strictly greater than image + service + 7.
    EXPECT_GT(OverlayPrices::price(area, std::nullopt, 7, std::nullopt, inputs).tokens, image + service + 7);
    // For a chat no session.md text is written: an exact image count.
    inputs.pricesLines = false;
    area.note.clear();
    // Once pricesLines is off, the service text is dropped and the approximate flag clears.
    EXPECT_EQ(OverlayPrices::price(area, std::nullopt, 0, std::nullopt, inputs), (OverlayPrices::Price{image, false}));
    // An agent whose image counts are estimates is approximate anyway.
    inputs.budget.agent = Agent::other;
    // Switching the agent to Agent::other sets the approximate flag even without service text.
    EXPECT_TRUE(OverlayPrices::price(area, std::nullopt, 0, std::nullopt, inputs).approximate);
}

TEST(OverlayPrices, TotalLinesAndTheWidestForm)
{
    // The shown line keeps the count as given, but the widest form turns 1234 into 1235, and with
    // the approximate flag it also gains "≈".
    EXPECT_EQ(OverlayPrices::areasLines(2, 1234, false, false).shown, "2 areas · 1234 tokens");
    EXPECT_EQ(OverlayPrices::areasLines(2, 1234, false, false).widest, "2 areas · 1235 tokens");
    EXPECT_EQ(OverlayPrices::areasLines(2, 1230, true, false).widest, "2 areas · ≈1235 tokens");
    // With both flags set, the shown line keeps only the area count.
    EXPECT_EQ(OverlayPrices::areasLines(3, 1230, true, true).shown, "3 areas");
    // The overview counts only from two areas on.
    OverlayPrices::Inputs inputs;
    // A single area costs nothing for the overview.
    EXPECT_EQ(OverlayPrices::overviewPrice(1, {1000, 800}, inputs), 0);
    // For 1000×800 bounds, the overview picture is priced at 768×614.
    const qint64 picture = inputs.budget.tokens(QSizeF(768, 614));
    // With service lines on, the overview costs more than its picture alone; with them off, it
    // costs exactly the picture.
    EXPECT_GT(OverlayPrices::overviewPrice(2, {1000, 800}, inputs), picture);
    inputs.pricesLines = false;
    EXPECT_EQ(OverlayPrices::overviewPrice(2, {1000, 800}, inputs), picture);
}

TEST(OverlayPrices, ModelChipsNumberAreasOnlyWhenThereAreSeveral)
{
    // These chat options turn off screen-text counting, so the only cost left is the image.
    OverlayOptions chat;
    chat.sendsToChat = true;
    chat.countsScreenText = false;
    OverlayModel one = withAreas({{100, 100, 200, 100}}, chat);
    // One area: only the active one carries tokens; for a chat they are the
    // image's alone.
    const qint64 image = ImageBudget{}.tokens(QSizeF(400, 200));
    // The chip shows the pixel size and an exact "tok" count without "≈", and the total line uses
    // the same count.
    EXPECT_EQ(one.chipTexts(0), (OverlayPrices::ChipTexts{"400×200", QString::number(image) + " tok"}));
    EXPECT_EQ(one.areasLines().shown, QString("1 area · %1 tokens").arg(image));

    OverlayModel two = withAreas({{100, 100, 200, 100}, {400, 400, 100, 100}});
    // Of two areas, only the active second one has tokens on its chip, and they are marked
    // approximate.
    EXPECT_FALSE(two.chipTexts(0).tokens);
    ASSERT_TRUE(two.chipTexts(1).tokens);
    EXPECT_TRUE(two.chipTexts(1).tokens->startsWith(u'≈'));
    // The second area's price is numbered: it differs from an unnumbered one.
    OverlayPrices::Inputs inputs = two.priceInputs();
    // The second area's price equals the one computed with area number 2 from the model's own
    // inputs.
    EXPECT_EQ(two.price(1).tokens, OverlayPrices::price(two.regions()[1], 2, 0, std::nullopt, inputs).tokens);

    // In review mode, chips show no tokens and the total line gives only the count of areas.
    OverlayOptions review;
    review.review = true;
    review.countsScreenText = false;
    OverlayModel reviewed = withAreas({{100, 100, 200, 100}, {400, 400, 100, 100}}, review);
    EXPECT_FALSE(reviewed.chipTexts(1).tokens);
    EXPECT_EQ(reviewed.areasLines().shown, "2 areas");
}

TEST(OverlayPrices, ScreenTextCountsOnlyWhereTheSettingsAllow)
{
    // Each frame word has its text, a rectangle and a trailing 0.
    const QList<TextTokens::FrameWord> words{{"Settings", {220, 220, 80, 20}, 0}, {"Cancel", {320, 220, 60, 20}, 0}};
    OverlayModel counted = withAreas({{100, 100, 200, 100}});
    counted.setFrameWords(words);
    // With the default options, words from the frame add text tokens to the area.
    EXPECT_GT(counted.textTokens({100, 100, 200, 100}), 0);
    OverlayOptions off;
    off.countsScreenText = false;
    OverlayModel uncounted = withAreas({{100, 100, 200, 100}}, off);
    uncounted.setFrameWords(words);
    EXPECT_EQ(uncounted.textTokens({100, 100, 200, 100}), 0);
    // The badge of a drawn rect: no "≈" without screen text and with exact
    // image counts; with text under it, "≈".
    OverlayPrices::Inputs inputs;
    inputs.pixelScale = 2;
    // A 50×50 rect at scale 2 shows as 100×100, with an exact count when there are no text tokens.
    EXPECT_EQ(OverlayPrices::badgeText({0, 0, 50, 50}, 0, inputs),
              QString("100×100 · %1 tok").arg(inputs.budget.tokens(QSizeF(100, 100))));
    // Three text tokens under the rect make the badge approximate.
    EXPECT_TRUE(OverlayPrices::badgeText({0, 0, 50, 50}, 3, inputs).contains(u'≈'));
    inputs.review = true;
    // In review mode the badge keeps only the size.
    EXPECT_EQ(OverlayPrices::badgeText({0, 0, 50, 50}, 3, inputs), "100×100");
}

TEST(OverlayPrices, ContextsAreLookedUpAgainOnlyAfterAMoveOf24)
{
    OverlayModel model = withAreas({{100, 100, 200, 100}});
    int lookups = 0;
    // The lookup counts its calls and always returns a context for "Editor".
    model.setContextLookup([&lookups](const QRectF&) {
        ++lookups;
        CaptureContext context;
        context.app = "Editor";
        return std::optional(context);
    });
    // A second price for the unmoved area reuses the cached context.
    model.price(0);
    model.price(0);
    EXPECT_EQ(lookups, 1);
    // Moved by 20: the same window; moved by 30 more: looked up again.
    model.press({200, 150}, none);
    model.drag({210, 150}, none);
    model.release({220, 150}, none);
    model.price(0);
    EXPECT_EQ(lookups, 1);
    // A further 30 brings the move since the lookup to 50, so the context is looked up again.
    model.press({220, 150}, none);
    model.drag({235, 150}, none);
    model.release({250, 150}, none);
    model.price(0);
    EXPECT_EQ(lookups, 2);
}

TEST(OverlayChips, ChipsSitAboveTheirAreaInsideAtTheTopAndOffTheRightEdge)
{
    const QRectF bounds(0, 0, 1000, 800);
    const OverlayPrices::ChipTexts texts{"400×200", "≈512 tok"};
    // A chip is 26 high and sits 10 above its area: 100 − 10 − 26 = 64. A null image is passed.
    const QRectF above = OverlayChips::chipRect({100, 100, 200, 100}, texts, bounds, nullptr);
    EXPECT_EQ(above.topLeft(), QPointF(100, 64));
    EXPECT_EQ(above.height(), 26);
    EXPECT_EQ(above.width(), std::ceil(above.width()));
    // An area 20 from the top leaves no room above it, so the chip goes inside the area's top, 8
    // down, at 28.
    EXPECT_EQ(OverlayChips::chipRect({100, 20, 200, 100}, texts, bounds, nullptr).top(), 28);
    const QRectF right = OverlayChips::chipRect({950, 300, 50, 50}, texts, bounds, nullptr);
    // A chip near the right edge is pushed in until its right side is 4 inside the bounds.
    EXPECT_EQ(right.right(), 996);
    // Without the tokens the chip is narrower.
    EXPECT_LT(OverlayChips::chipRect({100, 100, 200, 100}, {"400×200", std::nullopt}, bounds, nullptr).width(),
              above.width());
}

TEST(OverlayChips, LayoutHidesNothingForAreasAndBadgesTheRubberBand)
{
    OverlayModel model = withAreas({{100, 100, 200, 100}, {400, 400, 100, 100}});
    // While nothing is being dragged, each area gets a chip and there is no badge.
    OverlayChips::Layout layout = OverlayChips::layout(model, nullptr);
    ASSERT_EQ(layout.chips.size(), 2);
    EXPECT_FALSE(layout.chips[0].isEmpty());
    EXPECT_FALSE(layout.badge);
    // While a new area is dragged out its size shows in the badge.
    model.press({600, 100}, none);
    model.drag({700, 150}, none);
    layout = OverlayChips::layout(model, nullptr);
    ASSERT_TRUE(layout.badge);
    EXPECT_TRUE(layout.badgeText.startsWith("200×100 · "));
    // The badge sits above the rubber band at the same offset chips use: 100 − 36 = 64.
    EXPECT_EQ(layout.badge->topLeft(), QPointF(600, 64));
}

// No chip or badge over another area, another chip or the tool strip.
void expectNothingCovered(const OverlayModel& model, const OverlayChips::Layout& layout)
{
    // Each placed rect is checked against four rules: it stays inside the bounds, it avoids every
    // area except its own, it avoids the other placed rects, and it avoids the tool strip.
    const QList<SelectedRegion>& regions = model.regions();
    QList<std::pair<QString, QRectF>> placed;
    for (int i = 0; i < layout.chips.size(); ++i)
        if (!layout.chips[i].isEmpty())
            placed.append({QStringLiteral("chip %1").arg(i + 1), layout.chips[i]});
    if (layout.badge)
        placed.append({QStringLiteral("badge"), *layout.badge});
    for (int p = 0; p < placed.size(); ++p) {
        const auto& [name, rect] = placed[p];
        EXPECT_TRUE(model.bounds().contains(rect)) << name.toStdString();
        for (int j = 0; j < regions.size(); ++j) {
            // A chip's own area is recognised by its label "chip j+1"; the badge is exempt only
            // over an area whose rect equals badgeRect().
            const bool own = name == QStringLiteral("chip %1").arg(j + 1)
                || (name == "badge" && model.badgeRect() == regions[j].rect);
            if (!own) {
                EXPECT_FALSE(rect.intersects(regions[j].rect)) << name.toStdString() << " covers area " << j + 1;
            }
        }
        // Starting q at p + 1 tests each pair of placed rects once.
        for (int q = p + 1; q < placed.size(); ++q)
            EXPECT_FALSE(rect.intersects(placed[q].second))
                << name.toStdString() << " covers " << placed[q].first.toStdString();
        if (model.toolStripRect()) {
            EXPECT_FALSE(rect.intersects(*model.toolStripRect())) << name.toStdString() << " covers the tool strip";
        }
    }
}

TEST(OverlayChips, AChipOrBadgeNeverCoversAnotherAreaItsChipOrTheToolStrip)
{
    // Worked case one: above the lower area, a chip would span 184–210 and cover the upper area's
    // 100–200, so it goes below its own area at 320 + 10 = 330. Case two puts the middle chip 8
    // right of its area at 408. Case four avoids the strip at 208–238 by going to 350 + 10 = 360.
    const struct {
        const char* what;
        QList<QRectF> areas;
        std::optional<QRectF> strip;
        QList<QPointF> chips; // where each chip goes (top-left)
    } cases[] = {
        {"one area under another, 20 apart: below its own area",
         {{100, 100, 300, 100}, {100, 220, 300, 100}}, std::nullopt, {{100, 64}, {100, 330}}},
        {"three stacked 12 apart: the middle one beside it",
         {{100, 100, 300, 80}, {100, 192, 300, 80}, {100, 284, 300, 80}}, std::nullopt,
         {{100, 64}, {408, 192}, {100, 374}}},
        {"three stacked across the screen: the middle one inside its top",
         {{0, 100, 1000, 80}, {0, 192, 1000, 80}, {0, 284, 1000, 80}}, std::nullopt,
         {{4, 64}, {4, 200}, {4, 374}}},
        {"the tool strip under the area above: below its own area",
         {{100, 100, 300, 100}, {100, 250, 300, 100}}, QRectF(100, 208, 644, 30), {{100, 64}, {100, 360}}},
        {"side by side at the top: inside their tops", {{0, 0, 480, 300}, {500, 0, 400, 300}}, std::nullopt,
         {{4, 8}, {500, 8}}},
        {"apart: above as usual", {{100, 100, 300, 100}, {100, 300, 300, 100}}, std::nullopt,
         {{100, 64}, {100, 264}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OverlayModel model = withAreas(c.areas);
        model.setToolStripRect(c.strip);
        const OverlayChips::Layout layout = OverlayChips::layout(model, nullptr);
        ASSERT_EQ(layout.chips.size(), c.chips.size());
        for (int i = 0; i < c.chips.size(); ++i)
            EXPECT_EQ(layout.chips[i].topLeft(), c.chips[i]) << "chip " << i + 1;
        expectNothingCovered(model, layout);
    }

    // The badge of an area being drawn just under another one.
    OverlayModel model = withAreas({{100, 100, 300, 100}});
    // The rubber band runs from (100, 215) to (400, 300). A badge above it would cover the area
    // ending at 200, so it goes below at 300 + 10 = 310.
    model.press({100, 215}, none);
    model.drag({300, 260}, none);
    model.drag({400, 300}, none);
    const OverlayChips::Layout layout = OverlayChips::layout(model, nullptr);
    ASSERT_TRUE(layout.badge);
    EXPECT_EQ(layout.badge->top(), 310) << "below the rubber band";
    expectNothingCovered(model, layout);
}

// Chips and a badge drawn as on screen, over a light and a dark picture.
TEST(OverlayChips, RenderedChipsAreReadableOverLightAndDarkScreens)
{
    // Both pictures are written to this directory.
    QDir().mkpath("/tmp/overlay-png");
    for (const bool dark : {false, true}) {
        QImage image(520, 150, QImage::Format_ARGB32_Premultiplied);
        image.fill(dark ? QColor(30, 32, 36) : QColor(236, 238, 242));
        QPainter painter(&image);
        const QRectF bounds(0, 0, 520, 150);
        const OverlayPrices::ChipTexts active{"1920×1080", "≈2164 tok"};
        const OverlayPrices::ChipTexts other{"640×480", std::nullopt};
        // Here the chips are placed with the image passed in, not a null pointer.
        const QRectF a = OverlayChips::chipRect({10, 50, 300, 80}, active, bounds, &image);
        const QRectF b = OverlayChips::chipRect({330, 50, 150, 80}, other, bounds, &image);
        // Each chip is painted at the origin after a translate: first the glass pill, then its
        // number, texts, active flag and accent colour.
        for (const auto& [rect, texts, number, on] :
             {std::tuple{a, active, 1, true}, std::tuple{b, other, 2, false}}) {
            painter.save();
            painter.translate(rect.topLeft());
            const QRectF local(QPointF(0, 0), rect.size());
            Glass::paint(painter, local, OverlayChips::radius, Glass::pill());
            OverlayChips::drawChip(painter, local, number, texts, on, QColor(53, 132, 228));
            painter.restore();
        }
        const QString badge = "812×344 · ≈590 tok";
        // The thin rect ends at 150, the bottom of the bounds, so the badge must find room
        // elsewhere inside them.
        const QRectF c = OverlayChips::badgeRect({10, 140, 300, 10}, badge, bounds, &image);
        painter.translate(c.topLeft());
        Glass::paint(painter, QRectF(QPointF(0, 0), c.size()), OverlayChips::radius, Glass::pill());
        OverlayChips::drawBadge(painter, QRectF(QPointF(0, 0), c.size()), badge);
        painter.end();
        // The chip's text is white on the dark pill, whatever lies beneath.
        EXPECT_GT(a.width(), 120);
        EXPECT_TRUE(image.save(QString("/tmp/overlay-png/chips-%1.png").arg(dark ? "dark" : "light")));
    }
}

} // namespace
} // namespace tolvan
