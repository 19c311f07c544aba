#include "island/LauncherLayout.h"

#include "foundation/Graphemes.h"
#include "ui/IslandFont.h"

#include <algorithm>
#include <cmath>

namespace tolvan {

namespace {

const QString ellipsis = QStringLiteral("\u2026");

double widthOf(const QString& text, const QFontMetricsF& metrics)
{
    return metrics.horizontalAdvance(text);
}

} // namespace

LauncherLayout LauncherLayout::make(const Input& in, const QFontMetricsF& newsMetrics,
                                    const QFontMetricsF& projectMetrics)
{
    LauncherLayout l;
    const double w = in.notch.width();
    const double h = in.notch.height();
    const double B = std::max(w + 140, 440.0);
    l.size = QSizeF(B + 16, h + 100);
    const double c = in.center.value_or((B + 16) / 2);
    const double x0 = c - B / 2;
    l.notch = QRectF(c - w / 2, 0, w, h);
    const double sw = in.dot ? w + 52 : w;
    const double sh = w > 0 ? h : std::min(h, 16.0);
    l.start = QRectF(c - sw / 2, 0, sw, sh);
    if (in.closedOnly) {
        l.body = l.start;
        return l;
    }
    if (in.items > 0) {
        const double s = (B - 20) / in.items;
        for (int i = 0; i < in.items; ++i)
            l.icons.append(QRectF(x0 + 10 + i * s, h + 6, s, 34));
    }
    const double y1 = h + 48;
    const bool secondRow = in.project || in.seriesText || in.news || in.thumbs > 0;
    if (!secondRow) {
        l.body = QRectF(x0, 0, B, std::min(h + 100, y1 + 6));
        return l;
    }
    const double y2 = y1 + 6;
    double x = x0 + 14;
    if (in.news) {
        // The news keeps the row's right end and never reaches past the
        // project chip at its narrowest (a 56-wide label) and the thumbnails:
        // a long text (a version string from the feed, a blocked reason) is
        // cut short like the series text.
        const double left = x + (in.project ? 56 + 44 + 4 : 0) + 39.0 * in.thumbs + 12;
        l.newsLabel = fit(*in.news, std::max(x0 + B - 14 - 13 - left, 0.0), newsMetrics);
    }
    const double nw = l.newsLabel ? std::ceil(widthOf(*l.newsLabel, newsMetrics)) + 13 : 0;
    if (in.project) {
        const double e = in.seriesText ? widthOf(*in.seriesText, newsMetrics) + 8 : 0;
        const double room = std::max(
            x0 + B - 14 - x - (39.0 * in.thumbs + e) - (nw > 0 ? nw + 12 : 0) - 44 - 8, 56.0);
        l.projectLabel = fit(*in.project, room, projectMetrics);
        const double cw = std::ceil(widthOf(*l.projectLabel, projectMetrics) + 44);
        l.project = QRectF(x - 4, y2 + 2, cw, 22);
        x = l.project->right() + 8;
    }
    for (int k = 0; k < in.thumbs; ++k)
        l.thumbs.append(QRectF(x + 39.0 * k, y2 + 2, 34, 22));
    double f = x + 39.0 * in.thumbs;
    if (in.seriesText) {
        l.seriesText = QPointF(in.thumbs >= 1 ? f + 2 : f, y2 + 13);
        // A crowded row cuts the series text short rather than run it under
        // the news, once the project name has given up all it can.
        const double end = in.news ? x0 + B - 14 - nw - 12 : x0 + B - 14;
        l.seriesLabel = fit(*in.seriesText, std::max(end - l.seriesText->x(), 0.0), newsMetrics);
        f += widthOf(*l.seriesLabel, newsMetrics) + 4;
    }
    if (in.thumbs > 0 || in.seriesText)
        l.series = QRectF(x - 4, y2, f - x + 4, 26);
    if (in.news)
        l.news = QRectF(x0 + B - 14 - nw, y2, nw, 26);
    l.divider = QRectF(x0 + 14, y1, B - 28, 0.5);
    l.body = QRectF(x0, 0, B, std::min(h + 100, y2 + 36));
    return l;
}

LauncherLayout LauncherLayout::make(const Input& input)
{
    return make(input, QFontMetricsF(islandFont(11.5, QFont::Medium)),
                QFontMetricsF(islandFont(11.5, QFont::DemiBold)));
}

QString LauncherLayout::fit(const QString& text, double width, const QFontMetricsF& metrics)
{
    if (widthOf(text, metrics) <= width)
        return text;
    const Graphemes chars(text);
    for (qsizetype k = chars.size(); k >= 1; --k) {
        QString candidate = text.left(chars.offset(k)) + ellipsis;
        if (widthOf(candidate, metrics) <= width)
            return candidate;
    }
    return ellipsis;
}

QRectF LauncherLayout::hotZone(const ScreenFacts& screen, const QRectF& island, bool rest)
{
    const double x = screen.frame.left() + island.left();
    const double top = screen.frame.top();
    if (island.width() > 0)
        return QRectF(x - 6, top - 2, island.width() + 12, island.height() + 2);
    const QRectF strip(x - 80, top - 2, 160, 4);
    if (!rest)
        return strip;
    return strip.united(QRectF(x - 30, top - 2, 60, 22));
}

std::optional<qsizetype> LauncherLayout::iconAt(QPointF point) const
{
    for (qsizetype i = 0; i < icons.size(); ++i)
        if (icons[i].contains(point))
            return i;
    return std::nullopt;
}

} // namespace tolvan
