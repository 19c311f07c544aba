#pragma once

#include "stats/StatsStore.h"

#include <QCoreApplication>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

#include <expected>
#include <optional>
#include <system_error>

namespace tolvan {

// The picture of one period's totals made for posting: the program's icon
// and name, the period, the time saved in large type and a grid of the other
// numbers on a dark background. 1200 × 630 points, drawn at twice that many
// pixels, written as a PNG the statistics page shows, copies and shares.
class StatsCard {
    Q_DECLARE_TR_FUNCTIONS(StatsCard)

public:
    static constexpr QSize points{1200, 630};
    static constexpr int scale = 2;
    static constexpr char fileName[] = "Tolvan-stats.png";

    // One number of the grid and the words under it.
    struct Item {
        QString value;
        QString label;

        bool operator==(const Item&) const = default;
    };

    struct Picture {
        QImage image; // 2400 × 1260 pixels at device pixel ratio 2
        QString path; // the PNG written for it
    };

    // The grid in order: shots, characters and tokens always; secrets,
    // series and edits only when there are some. The areas are not on it.
    static QList<Item> items(const StatsStore::Totals& totals);
    // "Today", "This week", "This month", "All time".
    static QString periodTitle(StatsStore::Period period);

    // The program's icon heads the card: the desktop's icon for the program,
    // or where the desktop has none `fallbackIcon` (white on clear), drawn
    // iconSide points square.
    static constexpr int iconSide = 64;

    // The card painted on a new picture.
    static QImage paint(const StatsStore::Totals& totals, StatsStore::Period period, const QImage& fallbackIcon);

    // Paints the card, writes it as a PNG over the previous one and returns
    // the picture with the file's path; none when it cannot be painted,
    // encoded or written (a failed write is logged).
    static std::optional<Picture> render(const StatsStore::Totals& totals, StatsStore::Period period,
                                         const QImage& fallbackIcon);

private:
    // The private folder the picture goes to: "Tolvan" in the runtime folder
    // ($XDG_RUNTIME_DIR, when it is there), else in the cache folder; made
    // when missing. A folder that is a link, belongs to another user or is
    // open to others is passed over.
    static std::expected<QString, std::error_code> folder();

    // Writes the PNG bytes to folder()/fileName: a private file (0600) made
    // beside it and renamed over it, so a reader sees the old picture or the
    // new one, and a link planted at that name is replaced, never followed.
    static std::expected<QString, std::error_code> write(const QByteArray& png);
};

} // namespace tolvan
