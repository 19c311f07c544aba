// The overlay's drawing pass rendered into pictures: darkening, frames,
// brackets, covers, handles and the tool strip's geometry.
#include "core/Translations.h"
#include "overlay/OverlayDrawing.h"
#include "overlay/OverlayModel.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPainter>

#include <chrono>
#include <cmath>

using namespace tolvan;

namespace {

constexpr int grey = 200;

QImage canvas(int w = 400, int h = 300)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(grey, grey, grey));
    return image;
}

int redAt(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y).red();
}

// Grey under black at 0.46.
constexpr int darkened = 108;

// A model with the given areas made by drags of the left button.
OverlayModel modelWith(const QList<QRectF>& areas, QSizeF size = {400, 300})
{
    OverlayModel model(QRectF(QPointF(0, 0), size), 1, ImageBudget{}, true);
    for (const QRectF& r : areas) {
        model.press(r.topLeft(), Qt::ShiftModifier);
        model.drag(r.center(), Qt::ShiftModifier);
        model.drag(r.bottomRight(), Qt::ShiftModifier);
        model.release(r.bottomRight(), Qt::ShiftModifier);
    }
    return model;
}

} // namespace

TEST(OverlayDrawingTest, DarkeningIsEvenOddOverTheAreas)
{
    QImage image = canvas();
    QPainter painter(&image);
    OverlayDrawing::darken(painter, QRectF(0, 0, 400, 300),
                           {QRectF(20, 20, 100, 100), QRectF(70, 70, 100, 100), QRectF(250, 50, 100, 100),
                            QRectF(280, 80, 30, 30)});
    painter.end();
    EXPECT_NEAR(redAt(image, 5, 5), darkened, 2) << "outside every area";
    EXPECT_EQ(redAt(image, 40, 40), grey) << "inside one area";
    EXPECT_NEAR(redAt(image, 100, 100), darkened, 2) << "where two areas overlap";
    EXPECT_EQ(redAt(image, 150, 150), grey);
    EXPECT_NEAR(redAt(image, 290, 90), darkened, 2) << "an area nested in another";
    EXPECT_EQ(redAt(image, 330, 130), grey);
}

TEST(OverlayDrawingTest, BracketsFollowTheAreaSize)
{
    // Length min(w/3, h/3, 22), radius min(L/2, 8): the path's ends give
    // the length, the arc's distance from the corner gives the radius.
    struct Case {
        QRectF rect;
        qreal length;
        qreal radius;
    };
    for (const Case& c : {Case{{0, 0, 30, 30}, 10, 5}, Case{{0, 0, 66, 66}, 22, 8}, Case{{0, 0, 300, 12}, 4, 2}}) {
        const qreal L = std::min({c.rect.width() / 3, c.rect.height() / 3, qreal(22)});
        ASSERT_DOUBLE_EQ(L, c.length);
        const QPainterPath path = OverlayDrawing::brackets(c.rect, L);
        // Top-left stroke starts L below the corner and ends L right of it.
        EXPECT_EQ(path.elementAt(0), QPointF(0, c.length));
        // The arc keeps radius q: the nearest point to the corner lies at
        // q·(1 − 1/√2) from both edges.
        qreal nearest = 1e9;
        for (int i = 0; i <= 400; ++i) {
            const QPointF p = path.pointAtPercent(i / 1600.0);
            nearest = std::min(nearest, std::hypot(p.x(), p.y()));
        }
        EXPECT_NEAR(nearest, c.radius * (std::sqrt(2.0) - 1), 0.3) << c.rect.width() << "×" << c.rect.height();
    }
}

TEST(OverlayDrawingTest, FrameStaysThreeInsideTheScreenEdge)
{
    QImage image = canvas();
    image.fill(Qt::black);
    QPainter painter(&image);
    // An inactive frame around an area touching the left and top edges.
    OverlayDrawing::drawFrame(painter, QRectF(0, 0, 200, 150), false, QRectF(0, 0, 400, 300), Qt::blue);
    painter.end();
    // The thin line runs 3 inside the edge, at x = 3.5 → pixel column 3.
    EXPECT_GT(redAt(image, 3, 75), 60);
    EXPECT_EQ(redAt(image, 0, 75), 0) << "nothing at the screen edge itself mid-side";
    // White brackets near the clipped corner (3, 3) reach 2 beyond it.
    EXPECT_GT(redAt(image, 10, 1), 150);
    // An empty or off-screen area draws nothing.
    QImage blank = canvas();
    QPainter p2(&blank);
    OverlayDrawing::drawFrame(p2, QRectF(500, 500, 10, 10), true, QRectF(0, 0, 400, 300), Qt::blue);
    OverlayDrawing::drawFrame(p2, QRectF(qInf(), 0, 10, 10), true, QRectF(0, 0, 400, 300), Qt::blue);
    p2.end();
    EXPECT_EQ(blank, canvas());
}

TEST(OverlayDrawingTest, ActiveFrameUsesTheAccentAndCoversAreBlackWithADashedEdge)
{
    QImage image = canvas();
    QPainter painter(&image);
    OverlayDrawing::drawFrame(painter, QRectF(100, 100, 200, 100), true, QRectF(0, 0, 400, 300), QColor(0, 0, 255));
    OverlayDrawing::drawCover(painter, QRectF(20, 20, 60, 40));
    painter.end();
    // The accent bracket along the top-left corner's top stroke.
    const QColor bracket = image.pixelColor(110, 98);
    EXPECT_GT(bracket.blue(), 200);
    EXPECT_LT(bracket.red(), 60);
    // The cover: black inside; its edge alternates 4 light, 3 dark.
    EXPECT_EQ(image.pixelColor(50, 40), QColor(Qt::black));
    int light = 0, dark = 0;
    for (int x = 20; x < 41; ++x)
        (redAt(image, x, 20) > 100 ? light : dark)++;
    EXPECT_EQ(light, 12);
    EXPECT_EQ(dark, 9);
}

TEST(OverlayDrawingTest, HandlesAreEightByEightWhiteSquares)
{
    QImage image = canvas();
    image.fill(Qt::black);
    QPainter painter(&image);
    OverlayDrawing::drawHandles(painter, QRectF(100, 100, 200, 100));
    painter.end();
    // Centres of all eight handles are white, beyond 4 it is black again.
    for (const QPointF p : {QPointF(100, 100), QPointF(200, 100), QPointF(300, 100), QPointF(300, 150),
                            QPointF(300, 200), QPointF(200, 200), QPointF(100, 200), QPointF(100, 150)}) {
        EXPECT_EQ(image.pixelColor(p.toPoint()), QColor(Qt::white)) << p.x() << "," << p.y();
        EXPECT_EQ(redAt(image, int(p.x()) + 6, int(p.y())), 0);
    }
    EXPECT_GT(redAt(image, 102, 102), 200) << "inside the 8 × 8 square";
}

TEST(OverlayDrawingTest, PaintPunchesTheAreasAndTheRubberBandOutOfTheDarkening)
{
    OverlayModel model = modelWith({QRectF(40, 40, 100, 80)});
    // A new area is being dragged out beside it.
    model.press(QPointF(200, 150), {});
    model.drag(QPointF(300, 250), {});
    QImage image = canvas();
    QPainter painter(&image);
    OverlayDrawing::paint(painter, model, {Qt::blue, 1});
    painter.end();
    EXPECT_NEAR(redAt(image, 10, 290), darkened, 2);
    EXPECT_EQ(redAt(image, 90, 80), grey) << "inside the area";
    EXPECT_EQ(redAt(image, 250, 200), grey) << "inside the rubber band";

    // With the drawn layer faded out, the picture is untouched.
    QImage faded = canvas();
    QPainter p2(&faded);
    OverlayDrawing::paint(p2, model, {Qt::blue, 0});
    p2.end();
    EXPECT_EQ(faded, canvas());
}

TEST(OverlayDrawingTest, ToolStripPlacementAndCells)
{
    const QRectF screen(0, 0, 1920, 1080);
    const QRectF card(300, 600, 480, 64);
    using OverlayDrawing::toolStripRect;
    // No strip without several areas or without the note card.
    EXPECT_FALSE(toolStripRect(false, card, false, QRectF(0, 0, 10, 10), screen));
    EXPECT_FALSE(toolStripRect(true, std::nullopt, true, QRectF(0, 0, 10, 10), screen));
    struct Case {
        const char* name;
        bool notch;
        std::optional<QRectF> area;
        QRectF expected;
    };
    // Six cells of at least 106, the strip 8 wider.
    const qreal cell = OverlayDrawing::toolCellWidth();
    EXPECT_GE(cell, 106);
    const qreal w = OverlayDrawing::toolStripWidth();
    EXPECT_EQ(w, 6 * cell + 8);
    const QList<Case> cases{
        {"no island: above the card", false, QRectF(100, 100, 300, 200), QRectF(300, 564, w, 30)},
        {"island, no active area", true, std::nullopt, QRectF(300, 564, w, 30)},
        {"below the area", true, QRectF(100, 100, 300, 200), QRectF(100, 308, w, 30)},
        {"near the bottom: above", true, QRectF(100, 900, 300, 160), QRectF(100, 862, w, 30)},
        {"full height: inside its bottom", true, QRectF(0, 0, 1920, 1080), QRectF(8, 1042, w, 30)},
        {"near the right edge", true, QRectF(1700, 100, 200, 100), QRectF(1920 - 8 - w, 208, w, 30)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(toolStripRect(true, card, c.notch, c.area, screen), c.expected) << c.name;

    const QRectF strip(0, 0, w, 30);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(OverlayDrawing::toolCell(strip, i), QRectF(cell * i + 4, 3, cell, 24));
        EXPECT_EQ(OverlayDrawing::toolKeyText(i), QStringLiteral("Ctrl+%1").arg(i + 1));
    }
}

TEST(OverlayDrawingTest, EachKeyStandsByItsOwnToolInBothLanguagesAtOneAndTwoPixelsPerPoint)
{
    for (const auto& [language, code] : {std::pair{"en", AppLanguage::english}, std::pair{"ru", AppLanguage::russian}}) {
        installTranslations(*QCoreApplication::instance(), code);
        for (const int ratio : {1, 2}) {
            const QRectF bounds(0, 0, OverlayDrawing::toolStripWidth(), 30);
            QImage image(bounds.size().toSize() * ratio, QImage::Format_RGB32);
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::black);
            QPainter painter(&image);
            OverlayDrawing::drawToolStrip(painter, bounds, MarkTool::marker, false);
            painter.end();
            image.save(QStringLiteral("/tmp/tool-strip-%1-%2x.png").arg(QLatin1String(language)).arg(ratio));
            const auto inkIn = [&](int from, int to) {
                QList<int> inked;
                for (int x = from; x <= to; ++x) {
                    bool ink = false;
                    for (int y = 3 * ratio; y < 27 * ratio && !ink; ++y)
                        ink = redAt(image, x, y) > 60;
                    if (ink)
                        inked.append(x);
                }
                return inked;
            };
            for (int i = 0; i < 6; ++i) {
                SCOPED_TRACE(testing::Message() << language << " @" << ratio << " cell " << i);
                // Past the glyph, the title's ink and the key's ink are two
                // runs of columns with a clear gap between them, all inside
                // the cell.
                const QRectF c = OverlayDrawing::toolCell(bounds, i);
                const QRect cell(QRectF(c.topLeft() * ratio, c.size() * ratio).toRect());
                const QList<int> inked = inkIn(cell.left() + 24 * ratio, cell.right());
                ASSERT_FALSE(inked.isEmpty());
                int inner = 0;
                for (qsizetype k = 1; k < inked.size(); ++k)
                    inner = std::max(inner, inked[k] - inked[k - 1] - 1);
                EXPECT_GE(inner, 4 * ratio) << "the title runs into its key";
                EXPECT_LT(inked.last(), cell.right() - 4 * ratio);
                if (i == 5)
                    continue;
                // The key belongs to its own title: the way on to the next
                // tool's glyph is far wider than the gap before the key.
                const QList<int> next = inkIn(cell.right() + 1, cell.right() + 30 * ratio);
                ASSERT_FALSE(next.isEmpty());
                const int outer = next.first() - inked.last() - 1;
                EXPECT_GE(outer, 2 * inner) << "gap to the key " << inner << ", to the next tool " << outer;
            }
        }
    }
    installTranslations(*QCoreApplication::instance(), AppLanguage::english);
}

TEST(OverlayDrawingTest, ToolStripHighlightsTheCurrentTool)
{
    const QRectF bounds(0, 0, OverlayDrawing::toolStripWidth(), 30);
    QImage image(bounds.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    OverlayDrawing::drawToolStrip(painter, bounds, MarkTool::oval, true);
    painter.end();
    // The oval cell (index 2) is filled with white at 0.30 where no text is.
    const int cell = int(OverlayDrawing::toolCellWidth());
    EXPECT_NEAR(redAt(image, 2 * cell + 4 + 60, 6), 77, 3);
    EXPECT_EQ(redAt(image, 1 * cell + 4 + 60, 6), 0);
}
