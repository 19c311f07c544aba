#include "overlay/IslandLayout.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace tolvan::IslandLayout {

namespace {

using HUD::Run;

bool hitsAny(const QRectF& rect, const QList<QRectF>& obstacles)
{
    return std::any_of(obstacles.begin(), obstacles.end(), [&rect](const QRectF& o) { return o.intersects(rect); });
}

} // namespace

Notch::Form startForm(const std::optional<Notch::Form>& resting, const QRectF& notch)
{
    if (resting)
        return *resting;
    if (notch.width() > 0)
        return {notch, 10, 0, Notch::Edge::top};
    return {QRectF(notch.center().x() - 1, 0, 2, 2), 10, 0, Notch::Edge::top};
}

Result layout(const Inputs& in, const Measure& measure)
{
    Result r;
    r.held = in.held;
    const QRectF& n = in.notch;
    const QRectF& bounds = in.bounds;
    if (!in.multiRegion && in.drag) {
        r.fadeOut = true;
        return r;
    }
    const qsizetype count = in.areas.size();
    const bool withAreas = in.multiRegion && count > 0;

    // Contents.
    HUD::Line measured;
    if (withAreas) {
        r.left = {Run::plain(in.areasShown)};
        measured = {Run::plain(in.areasWidest)};
        if (count >= 2)
            r.keys << Run::keyCap(QStringLiteral("Tab"))
                   << Run::plain(QCoreApplication::translate("tolvan::IslandLayout", "next"));
        r.keys << Run::mainKeyCap(QStringLiteral("↩"))
               << Run::plain(QCoreApplication::translate("tolvan::IslandLayout", "done"));
    } else {
        r.left = { Run::plain(in.clickTakesWindow
                ? QCoreApplication::translate("tolvan::IslandLayout", "Select an area · click — window")
                : QCoreApplication::translate("tolvan::IslandLayout", "Select an area · click — whole screen")) };
        measured = r.left;
        r.keys = { Run::keyCap(QStringLiteral("Esc")),
            Run::plain(QCoreApplication::translate("tolvan::IslandLayout", "cancel")) };
    }
    if (in.recipient)
        r.extra.append(*in.recipient);
    if (in.voice)
        r.extra.append(*in.voice);
    if (in.notchOpen && !in.pressed) {
        r.hintsOn = true;
        if (withAreas)
            r.grid = OverlayHints::hintGrid();
        else
            r.hints = OverlayHints::hintLines(in.multiRegion, count, in.areasShown, in.clickTakesWindow, std::nullopt);
    }

    // Widths.
    for (const OverlayHints::Column& column : r.grid) {
        double w = measure.title(column.title);
        for (const HUD::Line& row : column.rows)
            w = std::max(w, measure.row(row));
        r.columnWidths.append(w);
        r.gridWidth += w;
        r.gridRows = std::max(r.gridRows, int(column.rows.size()));
    }
    if (!r.grid.isEmpty())
        r.gridWidth += 26.0 * double(r.grid.size() - 1);
    double ear = std::max(measure.ear(measured), measure.ear(r.keys)) + 28;
    if (withAreas) {
        if (in.held.areas == count)
            ear = std::max(ear, in.held.width);
        r.held = {count, ear};
    } else {
        r.held = {};
    }
    const double limit = bounds.width() - 40;
    r.closedWidth = std::min(n.width() + 2 * ear, limit);
    double open = n.width() + 2 * ear;
    for (const HUD::Line& line : r.extra)
        open = std::max(open, measure.ear(line) + 36);
    for (const HUD::Line& line : r.hints)
        open = std::max(open, measure.hint(line) + 40);
    if (!r.grid.isEmpty())
        open = std::max(open, r.gridWidth + 44);
    open = std::ceil(std::min(open, limit));

    // The note card.
    const bool card = in.multiRegion && in.card;
    if (card) {
        open = std::ceil(std::min(limit, std::max({open, 480.0, in.cardMinWidth})));
        r.cardHeight = std::clamp(std::ceil(in.cardTextHeight), 26.0, 200.0) + 38;
    }
    r.openWidth = open;

    // Heights.
    const double extraCount = double(r.extra.size());
    r.extraHeight = r.extra.isEmpty() ? 0 : extraCount * 22 + 2;
    double b = r.extraHeight;
    if (card)
        b += r.cardHeight + 2;
    if (!r.hints.isEmpty()) {
        const double h = double(r.hints.size());
        b += h * 20 + 8 + (h - 1) * 4;
    }
    if (!r.grid.isEmpty())
        b += r.gridRows * 19 + 28;
    r.body = b;
    const double topHeight = b > 0 ? n.height() + b + 8 : n.height();
    const double islandX = std::round(n.center().x() - open / 2);
    r.bottom = QRectF(islandX, bounds.bottom() - (b + 14), open, b + 14);

    // Up or down.
    QList<QRectF> obstacles = in.areas;
    if (in.drag)
        obstacles.append(*in.drag);
    r.top = QRectF(islandX, 0, open, topHeight);
    if (b > 0) {
        const bool topCovered = hitsAny(QRectF(islandX, n.height(), open, topHeight - n.height()), obstacles);
        const bool bottomCovered = hitsAny(r.bottom.adjusted(-8, -8, 8, 8), obstacles);
        if (topCovered && !bottomCovered) {
            r.down = true;
            const double closed = std::ceil(r.closedWidth);
            r.top = QRectF(std::round(n.center().x() - closed / 2), 0, closed, n.height());
        }
    }

    // The card's frame in the island that holds the content.
    if (card) {
        const QRectF& holder = r.down ? r.bottom : r.top;
        const double y = (r.down ? r.bottom.top() + 4 : n.height()) + r.extraHeight + 2;
        r.cardFrame = QRectF(holder.left(), y, holder.width(), r.cardHeight);
    }

    // A top island over an area fades, unless it shows what the user needs.
    const bool covers = hitsAny(r.top, obstacles);
    const bool quiet = !r.hintsOn && (!card || in.drag || r.down);
    r.topAlpha = covers && quiet ? 0.18 : 1;

    r.topForm = {r.top, r.top.height() > n.height() ? 18.0 : 10.0, 8, Notch::Edge::top};
    r.bottomOpen = {r.bottom, 18, 8, Notch::Edge::bottom};
    r.bottomClosed = {QRectF(n.center().x() - 1, bounds.bottom() - 2, 2, 2), 1, 0, Notch::Edge::bottom};

    auto flag = [](bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); };
    r.signature = QStringList{QString::number(r.left.size()),
                              QString::number(r.keys.size()),
                              QString::number(r.extra.size()),
                              QString::number(r.grid.size()),
                              QString::number(r.hints.size()),
                              flag(count == 0),
                              flag(r.hintsOn),
                              in.voiceName,
                              flag(card),
                              flag(r.down)}
                      .join(u'|');
    return r;
}

} // namespace tolvan::IslandLayout
