#include "stats/StatsCard.h"

#include "core/BuildInfo.h"
#include "core/Log.h"
#include "foundation/StoreFile.h"
#include "platform/FileSystem.h"
#include "platform/XdgPaths.h"
#include "stats/StatsFormat.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QIcon>
#include <QImageWriter>
#include <QPainter>
#include <QRadialGradient>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace tolvan {

namespace {

const QColor violet = QColor::fromRgbF(0.43f, 0.31f, 0.85f);
const QColor ember = QColor::fromRgbF(1.0f, 0.48f, 0.24f);
const QColor ground = QColor::fromRgbF(0.06f, 0.055f, 0.08f);

constexpr qreal inset = 56;

QColor white(qreal opacity)
{
    QColor colour(Qt::white);
    colour.setAlphaF(float(opacity));
    return colour;
}

QColor clear(QColor colour)
{
    colour.setAlphaF(0);
    return colour;
}

QFont font(int pixels, QFont::Weight weight)
{
    QFont f = QGuiApplication::font();
    f.setPixelSize(pixels);
    f.setWeight(weight);
    return f;
}

// A text on one line within a width: its font made smaller when it is too
// wide, down to `least` of its size, and cut short with "…" only when even
// that does not fit, so no text ever runs past its place.
struct Line {
    QFont font;
    QString text;
    qreal height = 0; // the line's height at the full size: rows keep their place
    qreal ascent = 0;

    qreal width() const { return QFontMetricsF(font).horizontalAdvance(text); }
};

Line fit(const QFont& full, const QString& text, qreal width, qreal least = 1.0)
{
    const QFontMetricsF fullMetrics(full);
    Line line{full, text, fullMetrics.height(), fullMetrics.ascent()};
    const qreal wide = fullMetrics.horizontalAdvance(text);
    if (wide > width && least < 1.0) {
        const int largest = full.pixelSize();
        const int smallest = int(std::ceil(largest * least));
        int size = std::clamp(int(std::floor(largest * width / wide)), smallest, largest);
        line.font.setPixelSize(size);
        while (size > smallest && QFontMetricsF(line.font).horizontalAdvance(text) > width)
            line.font.setPixelSize(--size);
    }
    const QFontMetricsF metrics(line.font);
    if (metrics.horizontalAdvance(line.text) > width)
        line.text = metrics.elidedText(text, Qt::ElideRight, width);
    // A smaller font sits on the same baseline, centred in the row's height.
    line.ascent = (fullMetrics.height() - metrics.height()) / 2 + metrics.ascent();
    return line;
}

void draw(QPainter& painter, const Line& line, QPointF topLeft, const QColor& colour)
{
    painter.setFont(line.font);
    painter.setPen(colour);
    painter.drawText(QPointF(topLeft.x(), topLeft.y() + line.ascent), line.text);
}

QImage appIcon(int side, const QImage& fallback)
{
    QIcon icon = QGuiApplication::windowIcon();
    if (icon.isNull())
        icon = QIcon::fromTheme(QStringLiteral("tolvan"));
    if (icon.isNull())
        return fallback;
    QImage image = icon.pixmap(QSize(side, side), qreal(StatsCard::scale)).toImage();
    image.setDevicePixelRatio(StatsCard::scale);
    return image;
}

// The web address as people write it: the site's name without the scheme.
QString shortAddress()
{
    const QString address = BuildInfo::webAddress();
    const QUrl url(address);
    if (url.host().isEmpty())
        return address;
    QString path = url.path();
    while (path.endsWith(u'/'))
        path.chop(1);
    return url.host() + path;
}

// The folder, made when missing, when it is a real folder of this user that
// no one else may write to.
bool usable(const QString& folder)
{
    if (XdgPaths::makePrivateDir(folder))
        return false;
    struct stat info {};
    if (::lstat(QFile::encodeName(folder).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

} // namespace

QList<StatsCard::Item> StatsCard::items(const StatsStore::Totals& totals)
{
    QList<Item> list{
        {StatsFormat::count(totals.shots), tr("screenshots taken")},
        {StatsFormat::count(totals.chars), tr("characters spoken")},
        {QStringLiteral("≈ ") + StatsFormat::compact(totals.tokensSaved), tr("tokens saved")},
    };
    if (totals.secrets > 0)
        list.append({StatsFormat::count(totals.secrets), tr("keys and passwords hidden")});
    if (totals.series > 0)
        list.append({StatsFormat::count(totals.series), tr("series sent to the agent")});
    if (totals.edits > 0)
        list.append({StatsFormat::count(totals.edits), tr("edits from reviewers")});
    return list;
}

QString StatsCard::periodTitle(StatsStore::Period period)
{
    switch (period) {
    case StatsStore::Period::today: return tr("Today");
    case StatsStore::Period::week: return tr("This week");
    case StatsStore::Period::month: return tr("This month");
    case StatsStore::Period::all: return tr("All time");
    }
    return {};
}

QImage StatsCard::paint(const StatsStore::Totals& totals, StatsStore::Period period, const QImage& fallbackIcon)
{
    // Opaque: the PNG then carries no alpha channel, a quarter less to encode.
    QImage image(points * scale, QImage::Format_RGB32);
    if (image.isNull())
        return image;
    image.setDevicePixelRatio(scale);
    const qreal width = points.width();
    const qreal height = points.height();
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);

    painter.fillRect(QRectF(0, 0, width, height), ground);
    QRadialGradient glow(QPointF(0, 0), 720);
    QColor top = violet;
    top.setAlphaF(0.55f);
    glow.setColorAt(0, top);
    glow.setColorAt(1, clear(violet));
    painter.fillRect(QRectF(0, 0, width, height), glow);
    QRadialGradient warmth(QPointF(width, height), 620);
    QColor bottom = ember;
    bottom.setAlphaF(0.35f);
    warmth.setColorAt(0, bottom);
    warmth.setColorAt(1, clear(ember));
    painter.fillRect(QRectF(0, 0, width, height), warmth);

    const QRectF content(inset, inset, width - 2 * inset, height - 2 * inset);

    // Header: icon, name, and the period's pill at the end.
    constexpr qreal iconSide = StatsCard::iconSide, gap = 16, pillX = 18, pillY = 9;
    const Line pillText = fit(font(22, QFont::DemiBold), periodTitle(period), content.width() / 2 - 2 * pillX);
    const QSizeF pill(pillText.width() + 2 * pillX, pillText.height + 2 * pillY);
    const qreal nameX = content.left() + iconSide + gap;
    const Line name = fit(font(34, QFont::Bold), QStringLiteral("Tolvan"),
                          content.right() - pill.width() - gap - nameX);
    const qreal headerHeight = std::max({iconSide, name.height, pill.height()});

    // The time saved and its lines.
    const Line title = fit(font(26, QFont::DemiBold), tr("My Tolvan in numbers"), content.width());
    const Line big = fit(font(92, QFont::Bold), QStringLiteral("≈ ") + StatsFormat::duration(totals.seconds),
                         content.width(), 0.5);
    const Line saved = fit(font(24, QFont::Normal), tr("time saved"), content.width());

    // The grid: three columns, rows filled left to right.
    constexpr int columns = 3;
    constexpr qreal columnGap = 24, rowGap = 22, cellGap = 4;
    const qreal columnWidth = (content.width() - (columns - 1) * columnGap) / columns;
    const QList<Item> cells = items(totals);
    QList<std::pair<Line, Line>> gridLines;
    for (const Item& item : cells)
        gridLines.append({fit(font(40, QFont::Bold), item.value, columnWidth, 0.5),
                          fit(font(19, QFont::Normal), item.label, columnWidth, 0.7)});
    const qreal valueHeight = QFontMetricsF(font(40, QFont::Bold)).height();
    const qreal labelHeight = QFontMetricsF(font(19, QFont::Normal)).height();
    const qreal rowHeight = valueHeight + cellGap + labelHeight;
    const auto rows = (cells.size() + columns - 1) / columns;
    const qreal gridHeight = qreal(rows) * rowHeight + qreal(std::max<qsizetype>(rows - 1, 0)) * rowGap;

    // Footer: the invitation, and the web address at the end when the build
    // names one.
    const QFont footerFont = font(22, QFont::DemiBold);
    const QString address = shortAddress();
    const Line site = fit(footerFont, address, content.width() / 2);
    const qreal siteWidth = address.isEmpty() ? 0 : site.width() + columnGap;
    const Line invite =
        fit(footerFont, tr("Show it once instead of explaining it ten times"), content.width() - siteWidth);

    const qreal fixed = headerHeight + title.height + big.height + saved.height + gridHeight + invite.height;
    const qreal flexible = std::max(0.0, (content.height() - fixed) / 3);

    qreal y = content.top();
    const QImage icon = appIcon(int(iconSide), fallbackIcon);
    painter.drawImage(QRectF(content.left(), y + (headerHeight - iconSide) / 2, iconSide, iconSide), icon);
    draw(painter, name, QPointF(nameX, y + (headerHeight - name.height) / 2), Qt::white);
    const QRectF pillBox(content.right() - pill.width(), y + (headerHeight - pill.height()) / 2, pill.width(),
                         pill.height());
    painter.setPen(Qt::NoPen);
    painter.setBrush(white(0.10));
    painter.drawRoundedRect(pillBox, pillBox.height() / 2, pillBox.height() / 2);
    draw(painter, pillText, pillBox.topLeft() + QPointF(pillX, pillY), Qt::white);
    y += headerHeight + flexible;

    draw(painter, title, QPointF(content.left(), y), white(0.75));
    y += title.height;
    draw(painter, big, QPointF(content.left(), y), ember);
    y += big.height;
    draw(painter, saved, QPointF(content.left(), y), white(0.70));
    y += saved.height + flexible;

    for (qsizetype i = 0; i < gridLines.size(); ++i) {
        const qreal x = content.left() + qreal(i % columns) * (columnWidth + columnGap);
        const qreal top = y + qreal(i / columns) * (rowHeight + rowGap);
        draw(painter, gridLines[i].first, QPointF(x, top), Qt::white);
        draw(painter, gridLines[i].second, QPointF(x, top + valueHeight + cellGap), white(0.70));
    }
    y += gridHeight + flexible;

    draw(painter, invite, QPointF(content.left(), y), white(0.80));
    if (!address.isEmpty())
        draw(painter, site, QPointF(content.right() - site.width(), y), Qt::white);
    painter.end();
    return image;
}

std::optional<StatsCard::Picture> StatsCard::render(const StatsStore::Totals& totals, StatsStore::Period period,
                                                    const QImage& fallbackIcon)
{
    const QImage image = paint(totals, period, fallbackIcon);
    if (image.isNull())
        return std::nullopt;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // For PNG the quality picks zlib's effort; 70 is its level 2. The
    // default level 6 takes half as long again for a third smaller file,
    // time the page's redraw on the main thread cannot spare.
    writer.setQuality(70);
    if (!writer.write(image))
        return std::nullopt;
    const auto written = write(png);
    if (!written) {
        Log::write(Log::Level::error, Log::Category::app,
                   QStringLiteral("stats picture not written: ") + Log::errorText(written.error()));
        return std::nullopt;
    }
    return Picture{image, *written};
}

std::expected<QString, std::error_code> StatsCard::folder()
{
    QStringList candidates;
    // The runtime folder the session made, never one made here: the picture
    // is gone at log-out and never lies where others may look.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(runtime) && FileSystem::isRealFolder(runtime))
        candidates.append(QDir::cleanPath(runtime) + QStringLiteral("/Tolvan"));
    candidates.append(XdgPaths::cacheHome() + QStringLiteral("/Tolvan"));
    for (const QString& candidate : candidates)
        if (usable(candidate))
            return candidate;
    return std::unexpected(std::error_code(EACCES, std::system_category()));
}

std::expected<QString, std::error_code> StatsCard::write(const QByteArray& png)
{
    const auto at = folder();
    if (!at)
        return std::unexpected(at.error());
    const QString path = *at + u'/' + QLatin1String(fileName);
    if (const std::error_code error = StoreFile::replace(path, png))
        return std::unexpected(error);
    return path;
}

} // namespace tolvan
