// The island's messages after a shot, with their longest texts, in both
// languages and at one and two pixels per point: every title and detail
// shows whole, as wide as the same text drawn on its own.
#include "island/MessageCanvas.h"
#include "island/MessageLayout.h"

#include "core/Translations.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QPainter>
#include <QTextLayout>

namespace tolvan {
namespace {

// The columns holding light ink in a band of rows, in device pixels.
std::pair<int, int> inkColumns(const QImage& image, int top, int bottom, int left = 0, int right = -1)
{
    if (right < 0)
        right = image.width() - 1;
    int first = -1, last = -1;
    for (int x = std::max(left, 0); x <= std::min(right, image.width() - 1); ++x)
        for (int y = std::max(top, 0); y <= std::min(bottom, image.height() - 1); ++y)
            if (image.pixelColor(x, y).lightness() > 110) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    return {first, last};
}

// The text's own width in ink, drawn alone on one unbounded line.
int inkWidthAlone(const QString& text, const QFont& font, double ratio)
{
    QImage image(QSize(1400, 60) * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::black);
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(Qt::white);
    p.setFont(font);
    p.drawText(QPointF(10, 40), text);
    p.end();
    const auto [first, last] = inkColumns(image, 0, image.height() - 1);
    return first < 0 ? 0 : last - first + 1;
}

// The title's lines as the island measures it: wrapped within 520.
QStringList titleLines(const QString& title)
{
    const QString text = MessageLayout::titleText(title);
    QTextLayout layout(text, MessageLayout::titleFont());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(MessageLayout::wrapWidth);
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

TEST(MessageTextsTest, TheLongestMessagesAfterAShotShowWholeInBothLanguagesAtOneAndTwoPixelsPerPoint)
{
    const QImage thumbnail = [] {
        QImage image(160, 100, QImage::Format_RGB32);
        image.fill(QColor(40, 40, 40)); // darker than any ink
        return image;
    }();
    for (const auto& [language, code] : {std::pair{"en", AppLanguage::english}, std::pair{"ru", AppLanguage::russian}}) {
        installTranslations(*QCoreApplication::instance(), code);
        auto tr = [](const char* context, const char* text, int n = -1) {
            return QCoreApplication::translate(context, text, nullptr, n);
        };
        const QString project = QStringLiteral("a-project-with-a-long-name…");
        const QString detail = project + QStringLiteral(" · ") + tr("ScreenshotService", "%n areas", 12)
            + QStringLiteral(" · ") + tr("ScreenshotService", "≈%n tokens", 123456);
        const QList<NotchMessage> messages{
            {tr("Delivery", "In the series — %1 is not in the project yet").arg(QStringLiteral("/tolvan")), detail,
             thumbnail, true, project},
            {tr("Delivery", "In the clipboard — Ctrl+V in %1").arg(QStringLiteral("Claude Code")), detail, thumbnail,
             true, project},
            {tr("ScreenshotService", "Picture for the chat in the clipboard"), std::nullopt, thumbnail, true, {}},
            {tr("ScreenshotService", "Saved to the draft"),
             tr("ScreenshotService", "When you are done — Review and send… in the Tolvan menu"), thumbnail, true, {}},
            {tr("ScreenshotService", "Saved"), std::nullopt, QImage(), true, {}},
            // The tips a moment after a shot: titles alone, over two lines.
            {tr("Delivery", "The screenshot is in the project, but %1 is not there yet — add it in Tolvan "
                            "Settings → Agent. Until then, Ctrl+V in %2")
                 .arg(QStringLiteral("/tolvan"), QStringLiteral("Google Antigravity")),
             std::nullopt, QImage(), false, {}},
            {tr("ShotTips", "Tip: one shot can hold several places — select them one after another, ↩ to finish. "
                            "A thought without a shot — %@")
                 .replace(QStringLiteral("%@"), QStringLiteral("Ctrl+Alt+N")),
             std::nullopt, QImage(), false, {}},
        };
        for (const double ratio : {1.0, 2.0}) {
            for (qsizetype i = 0; i < messages.size(); ++i) {
                const NotchMessage& m = messages[i];
                const std::string name = std::string(language) + " @" + std::to_string(int(ratio)) + " "
                    + m.title.toStdString();
                const MessageLayout layout = MessageLayout::make(m, QSizeF(0, 28));
                QImage image(QSize(1000, 260) * ratio, QImage::Format_RGB32);
                image.setDevicePixelRatio(ratio);
                image.fill(Qt::black);
                QPainter p(&image);
                MessageCanvas::draw(p, layout, m);
                p.end();
                QDir().mkpath(QStringLiteral("/tmp/hud-png"));
                image.copy(QRectF(layout.body.topLeft() * ratio, layout.body.size() * ratio).toAlignedRect())
                    .save(QStringLiteral("/tmp/hud-png/hud-%1-%2x-%3.png").arg(QLatin1String(language)).arg(ratio).arg(i));

                // The text stays inside the body, left of the check mark.
                const double top = layout.notch.bottom() + 6;
                const double a = layout.body.bottom() - 12 - top;
                const double y = top + (a - (layout.titleSize.height()
                                             + (m.detail ? layout.detailSize.height() + 1 : 0)))
                        / 2;
                const int textLeft = int((layout.body.left() + (m.thumbnail.isNull() ? 0 : 58)) * ratio);
                const int textRight = int((layout.body.right() - (m.check ? 42 : 12)) * ratio);
                const int titleTop = int(y * ratio), titleBottom = int((y + layout.titleSize.height()) * ratio) - 1;
                const auto [tFirst, tLast] = inkColumns(image, titleTop, titleBottom, textLeft, textRight);
                ASSERT_GE(tFirst, 0) << name;
                // Line by line: each as wide as on its own.
                const QStringList lines = titleLines(m.title);
                const double lineHeight = layout.titleSize.height() / double(lines.size());
                for (qsizetype l = 0; l < lines.size(); ++l) {
                    const int lineTop = int((y + double(l) * lineHeight) * ratio);
                    const int lineBottom = int((y + double(l + 1) * lineHeight) * ratio) - 1;
                    const auto [first, last] = inkColumns(image, lineTop, lineBottom, textLeft, textRight);
                    ASSERT_GE(first, 0) << name << " line " << l;
                    EXPECT_NEAR(last - first + 1, inkWidthAlone(lines[l], MessageLayout::titleFont(), ratio),
                                2 * ratio)
                        << name << " line " << l << ": the title is cut";
                }
                if (m.detail) {
                    const int detailTop = titleBottom + 2;
                    const int detailBottom = int((y + layout.titleSize.height() + 1 + layout.detailSize.height()) * ratio);
                    const auto [dFirst, dLast] = inkColumns(image, detailTop, detailBottom, textLeft, textRight);
                    ASSERT_GE(dFirst, 0) << name;
                    EXPECT_NEAR(dLast - dFirst + 1,
                                inkWidthAlone(MessageLayout::detailLine(*m.detail), MessageLayout::detailFont(), ratio),
                                2 * ratio)
                        << name << ": the detail is cut";
                }
            }
        }
    }
    installTranslations(*QCoreApplication::instance(), AppLanguage::english);
}

} // namespace
} // namespace tolvan
