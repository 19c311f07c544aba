#include "session/ClipboardSummary.h"

#include <QStringList>

#include <algorithm>

namespace tolvan::ClipboardSummary {

QString text(const QList<SessionStore::Saved>& saved)
{
    const auto areas = std::count_if(saved.begin(), saved.end(),
                                     [](const SessionStore::Saved& s) { return !s.entry.isOverview(); });
    QStringList lines;
    lines += areas == 1 ? QStringLiteral("Tolvan screenshot — read the image, then act on the note.")
                        : QStringLiteral("Tolvan screenshots — read each image, then act on its note.");
    for (const SessionStore::Saved& s : saved) {
        if (s.entry.isOverview()) {
            lines += QStringLiteral("Overview, areas framed and numbered: ") + s.url;
            continue;
        }
        lines += s.entry.area ? QStringLiteral("Area %1: ").arg(*s.entry.area) + s.url : s.url;
        if (s.entry.note && !s.entry.note->isEmpty())
            lines += QStringLiteral("Note: ") + *s.entry.note;
    }
    return lines.join(u'\n');
}

} // namespace tolvan::ClipboardSummary
