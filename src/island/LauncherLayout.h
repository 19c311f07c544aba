#pragma once

#include "platform/ScreenFacts.h"

#include <QFontMetricsF>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

namespace tolvan {

// Where everything of the launcher lies inside its panel: top-down panel
// coordinates, the panel's top edge on the screen's top edge. A value: the
// launcher computes a new one on every opening and placing.
struct LauncherLayout {
    QSizeF size;
    QRectF notch;            // zero width for a virtual notch
    QRectF start;            // the resting island's body
    QRectF body;             // the open body, or `start` when closed only
    QList<QRectF> icons;     // one cell per item
    std::optional<QRectF> divider;
    QList<QRectF> thumbs;    // one cell per series thumbnail
    std::optional<QPointF> seriesText; // left end, vertical centre
    std::optional<QRectF> series;
    std::optional<QRectF> news;
    std::optional<QRectF> project;
    std::optional<QString> projectLabel;
    // The series text as it fits before the news (whole graphemes and "…").
    std::optional<QString> seriesLabel;
    // The news text as it fits in the row beside the project chip and the
    // thumbnails (whole graphemes and "…").
    std::optional<QString> newsLabel;

    bool operator==(const LauncherLayout&) const = default;

    struct Input {
        QSizeF notch;
        int items = 0;
        bool dot = false;
        int thumbs = 0;
        std::optional<QString> seriesText;
        std::optional<QString> news;
        bool closedOnly = false;
        std::optional<double> center; // x of the centre line in the panel
        std::optional<QString> project;
    };

    // Texts are measured with the news metrics (series and news) and the
    // project metrics (the chip's label).
    static LauncherLayout make(const Input& input, const QFontMetricsF& newsMetrics,
                               const QFontMetricsF& projectMetrics);
    // The same with the island's fonts.
    static LauncherLayout make(const Input& input);

    // The text whole when it fits in `width`, else its longest run of whole
    // user-perceived characters that fits followed by "…", else "…" alone.
    static QString fit(const QString& text, double width, const QFontMetricsF& metrics);

    // The region of the screen that opens the island, global (y down), for
    // the island rectangle `island` (screen-local) of `screen`.
    static QRectF hotZone(const ScreenFacts& screen, const QRectF& island, bool rest);

    // The index of the first icon cell holding `point`, or none.
    std::optional<qsizetype> iconAt(QPointF point) const;
};

} // namespace tolvan
