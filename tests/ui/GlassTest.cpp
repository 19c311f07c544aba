#include "ui/Glass.h"
#include "ui/GlassCard.h"
#include "ui/HUDPill.h"

#include "Looks.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace tolvan {
namespace {

// `widget` at 200 × 48 over nothing, as a compositor would blend it; also
// saved over a light and a dark window to be looked at. The glass is the
// same in both palettes.
QImage clear(QWidget& widget, const QString& name)
{
    widget.resize(200, 48);
    QImage image;
    for (const test::Theme& theme : test::themes) {
        test::looks(widget, name, theme);
        QImage bare(widget.size(), QImage::Format_ARGB32_Premultiplied);
        bare.fill(Qt::transparent);
        widget.render(&bare, {}, {}, QWidget::DrawChildren);
        if (!image.isNull()) {
            EXPECT_EQ(bare, image) << name.toStdString() << " follows the palette";
        }
        image = bare;
    }
    return image;
}

TEST(Glass, CardAndPillAreDarkRoundedGlassWithALightEdge)
{
    struct Case {
        const char* name;
        int alpha; // of the fill
        std::function<std::unique_ptr<QWidget>()> make;
    };
    const Case cases[] = {
        {"glass-card", 235, [] { return std::make_unique<GlassCard>(14); }},
        {"glass-pill", 209,
         [] {
             auto pill = std::make_unique<HUDPill>();
             pill->show(QRect(0, 0, 200, 48), 14, {});
             return pill;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<QWidget> widget = c.make();
        const QImage image = clear(*widget, QString::fromLatin1(c.name));
        const QRgb centre = image.pixel(100, 24);
        EXPECT_NEAR(qAlpha(centre), c.alpha, 2);
        EXPECT_LT(qRed(centre), 40);
        // Rounded: the very corners stay clear, the middle of each side not.
        for (const QPoint corner : {QPoint(0, 0), QPoint(199, 0), QPoint(0, 47), QPoint(199, 47)})
            EXPECT_EQ(qAlpha(image.pixel(corner)), 0);
        // The hairline lies on the edge and is lighter than the glass.
        for (const QPoint edge : {QPoint(100, 0), QPoint(100, 47), QPoint(0, 24), QPoint(199, 24)})
            EXPECT_GT(qRed(image.pixel(edge)), qRed(centre) + 4) << edge.x() << "," << edge.y();
    }
}

TEST(Glass, APillDrawsItsContentOnTopAndLetsClicksThrough)
{
    HUDPill pill;
    EXPECT_FALSE(pill.isVisible());
    pill.show(QRect(0, 0, 200, 48), 15, [](QPainter& painter, const QRectF& bounds) {
        painter.setPen(Qt::white);
        painter.drawText(bounds, Qt::AlignCenter, QStringLiteral("Drag to select"));
    });
    EXPECT_TRUE(pill.isVisible());
    EXPECT_EQ(pill.radius(), 15);
    EXPECT_TRUE(pill.testAttribute(Qt::WA_TransparentForMouseEvents));
    const QImage image = clear(pill, QStringLiteral("glass-pill-text"));
    const QRect text = test::inkBounds(image, Qt::white, QColor(22, 22, 26), QRect(4, 4, 192, 40));
    ASSERT_FALSE(text.isEmpty());
    EXPECT_GT(text.width(), 40);
    EXPECT_GT(text.left(), 20);
    EXPECT_LT(text.right(), 180);
}

TEST(Glass, PaintingLeavesThePainterAsItWas)
{
    QImage image(60, 30, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setPen(QPen(Qt::red, 3));
    painter.setBrush(Qt::green);
    Glass::paint(painter, QRectF(0, 0, 60, 30), 10, Glass::pill());
    EXPECT_EQ(painter.pen(), QPen(Qt::red, 3));
    EXPECT_EQ(painter.brush(), QBrush(Qt::green));
    EXPECT_FALSE(painter.testRenderHint(QPainter::Antialiasing));
}

} // namespace
} // namespace tolvan
