#pragma once

#include "overlay/HUD.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

// What the overlay tells the user, in a few lines, about the pointer and the
// keys right now, and where the hint pill goes on a screen without an island.
// Pure functions.
namespace tolvan::OverlayHints {

// "Edits for <name> · <label>" in review mode with a chosen recipient. Line
// breaks and control characters in the name or label become spaces and each
// is kept to one short line.
std::optional<HUD::Line> recipientLine(bool review, const std::optional<std::pair<QString, QString>>& recipient);

// The hint lines: one for a single area or an empty overlay, six once areas
// exist ("Tab" only with two or more); the recipient's line first.
QList<HUD::Line> hintLines(bool multiRegion, qsizetype areas, const QString& areasShown, bool clickTakesWindow,
                           const std::optional<HUD::Line>& recipient);

// The island's grid of tool hints: three titled columns.
struct Column {
    QString title;
    QList<HUD::Line> rows;
};
QList<Column> hintGrid();

// The hint would cover the user's work: the pointer within 48 × 40 of it, a
// drag of 5 or more across it, or an area under it.
bool blocked(const QRectF& rect, const std::optional<QPointF>& pointer, const std::optional<QRectF>& drag,
             const QList<QRectF>& areas);

// The hint pill's place: at the top (y = top) or at the bottom, with the
// band below (or above) it where the voice line goes.
struct Placement {
    QRectF rect;
    bool atBottom = false;
    double alpha = 1;     // the alpha to go to
    bool flipped = false; // it jumped to the other place: fade in from 0
};
// `widest` is the widest line's width, `lines` the number of lines.
Placement place(double widest, qsizetype lines, const QRectF& bounds, double top, bool atBottom,
                const std::function<bool(const QRectF&)>& isBlocked);

} // namespace tolvan::OverlayHints
