#include "island/MessageLayout.h"

#include "ui/IslandFont.h"

#include <QFontMetricsF>
#include <QRegularExpression>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace tolvan {

QFont MessageLayout::titleFont()
{
    return islandFont(13, QFont::Medium);
}

QFont MessageLayout::detailFont()
{
    return islandFont(11.5, QFont::Normal);
}

QString MessageLayout::titleText(const QString& title)
{
    QString text = title;
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return text;
}

QSizeF MessageLayout::measureTitle(const QString& title)
{
    QTextLayout layout(titleText(title), titleFont());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    double width = 0;
    double height = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(wrapWidth);
        if (height > 0 && height + line.height() > titleHeightCap)
            break;
        width = std::max(width, line.naturalTextWidth());
        height += line.height();
    }
    layout.endLayout();
    if (title.isEmpty())
        height = QFontMetricsF(titleFont()).height();
    return QSizeF(std::ceil(std::min(width, wrapWidth)), std::ceil(std::min(height, titleHeightCap)));
}

QString MessageLayout::detailLine(const QString& detail)
{
    QString line = detail;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return line;
}

QSizeF MessageLayout::measureDetail(const QString& detail)
{
    const QFontMetricsF metrics(detailFont());
    return QSizeF(std::ceil(std::min(metrics.horizontalAdvance(detailLine(detail)), wrapWidth)),
                  std::ceil(metrics.height()));
}

QRectF MessageLayout::bodyFor(QSizeF notch, QSizeF title, QSizeF detail, bool hasDetail, bool thumbnail,
                              bool check, QSizeF room, double centre)
{
    double textHeight = title.height() + (hasDetail ? detail.height() + 1 : 0);
    double textWidth = std::max(title.width(), hasDetail ? detail.width() : 0.0);
    if (thumbnail) {
        textWidth += 50;
        textHeight = std::max(textHeight, 26.0);
    }
    const double width = std::min(room.width() - 16,
                                  std::ceil(std::max(notch.width() + 40, textWidth + (check ? 32 : 0) + 36)));
    const double height = std::min(room.height(), std::ceil(notch.height() + 6 + textHeight + 12));
    return QRectF(centre - width / 2, 0, width, height);
}

MessageLayout MessageLayout::make(const NotchMessage& message, QSizeF notch, QSizeF room, std::optional<double> centre)
{
    const double c = centre.value_or(room.width() / 2);
    MessageLayout out;
    out.titleSize = measureTitle(message.title);
    out.detailSize = message.detail ? measureDetail(*message.detail) : QSizeF(0, 0);
    out.notch = QRectF(c - notch.width() / 2, 0, notch.width(), notch.height());
    out.body = bodyFor(notch, out.titleSize, out.detailSize, message.detail.has_value(), !message.thumbnail.isNull(),
                       message.check, room, c);
    return out;
}

std::optional<std::pair<qsizetype, qsizetype>> MessageLayout::tokenCount(const QString& detail)
{
    // A count such as ≈1 234 (spaces, no-break and narrow no-break spaces as
    // group marks) right before the English or Russian word for tokens.
    static const QRegularExpression pattern(
        QStringLiteral("≈?\\d[\\d\\x{00A0}\\x{202F} ]*\\d(?=\\s*(ток|tok))|≈?\\d(?=\\s*(ток|tok))"),
        QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch match = pattern.match(detail);
    if (!match.hasMatch())
        return std::nullopt;
    return std::pair{match.capturedStart(), match.capturedLength()};
}

} // namespace tolvan
