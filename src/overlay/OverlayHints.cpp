/*
 * Builds the overlay's hint text and chooses where the hint pill sits. recipientLine and hintLines
 * build HUD lines from plain runs, dimmed separators, key caps and small text, each phrase passed
 * through Qt translation. hintGrid returns the fixed three-column tool list. blocked tests whether
 * a rect would cover the pointer, a drag or an area. place sizes the pill and picks top or bottom
 * through a test the caller supplies.
 */
#include "overlay/OverlayHints.h"

#include <QCoreApplication>

namespace tolvan::OverlayHints {

namespace {

using HUD::Run;

// One line of at most 80 characters without control characters.
QString oneLine(const QString& text)
{
    QString clean;
    // 81 leaves room for 80 characters plus the ellipsis.
    clean.reserve(std::min<qsizetype>(text.size(), 81));
    // Runs of blank characters collapse into one space, and leading and trailing ones are dropped:
    // "  a \n b  " becomes "a b".
    bool space = false;
    for (const QChar c : text) {
        const bool blank = c.isSpace() || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format
                           || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
        if (blank) {
            // A space is only owed once some text exists, so leading blanks never produce one.
            space = !clean.isEmpty();
            continue;
        }
        if (space)
            clean += u' ';
        space = false;
        clean += c;
        // Once 80 characters are kept, "…" is appended and the rest is dropped.
        if (clean.size() >= 80) {
            clean += u'…';
            break;
        }
    }
    return clean;
}

} // namespace

std::optional<HUD::Line> recipientLine(bool review, const std::optional<std::pair<QString, QString>>& recipient)
{
    if (!review || !recipient)
        return std::nullopt;
    // Both the name and the label go through oneLine before they are inserted.
    return HUD::Line { Run::plain(QCoreApplication::translate("tolvan::OverlayHints", "Edits for %1 · %2")
                                      .arg(oneLine(recipient->first), oneLine(recipient->second))) };
}

QList<HUD::Line> hintLines(bool multiRegion, qsizetype areas, const QString& areasShown, bool clickTakesWindow,
                           const std::optional<HUD::Line>& recipient)
{
    QList<HUD::Line> lines;
    if (recipient)
        lines.append(*recipient);
    // In single-area mode one line is shown, and clickTakesWindow swaps what a plain click and an
    // Alt click are said to take.
    if (!multiRegion) {
        lines.append(
            { Run::plain(clickTakesWindow ? QCoreApplication::translate("tolvan::OverlayHints",
                             "Drag to select an area · click — window · Alt click — whole screen")
                                          : QCoreApplication::translate("tolvan::OverlayHints",
                                              "Drag to select an area · click — whole screen · Alt click — window")),
                Run::dimmed(QStringLiteral("·")), Run::keyCap(QStringLiteral("Esc")),
                Run::plain(QCoreApplication::translate("tolvan::OverlayHints", "or right click — cancel")) });
        return lines;
    }
    // With multiple areas allowed but none yet, only the selection line is shown.
    if (areas == 0) {
        lines.append(
            { Run::plain(clickTakesWindow ? QCoreApplication::translate("tolvan::OverlayHints",
                             "Select one or more areas · click — window · Alt click — whole screen")
                                          : QCoreApplication::translate("tolvan::OverlayHints",
                                              "Select one or more areas · click — whole screen · Alt click — window")),
                Run::dimmed(QStringLiteral("·")), Run::keyCap(QStringLiteral("Esc")),
                Run::plain(QCoreApplication::translate("tolvan::OverlayHints", "cancel")) });
        return lines;
    }
    // The first line starts with the caller's areasShown text, followed by the keys.
    HUD::Line first{Run::plain(areasShown), Run::dimmed(QStringLiteral("·")), Run::keyCap(QStringLiteral("Enter")),
                    Run::plain(QCoreApplication::translate("tolvan::OverlayHints", "done"))};
    if (areas >= 2)
        first << Run::keyCap(QStringLiteral("Tab"))
              << Run::plain(QCoreApplication::translate("tolvan::OverlayHints", "next"));
    first << Run::keyCap(QStringLiteral("Esc"))
          << Run::plain(QCoreApplication::translate("tolvan::OverlayHints", "cancel"));
    lines.append(first);
    // The lines below are fixed help texts, shown only once at least one area exists.
    lines.append({ Run::smallText(QCoreApplication::translate(
        "tolvan::OverlayHints", "Click in an area — numbered mark · drag a mark — arrow · click a mark — remove")) });
    lines.append({ Run::smallText(QCoreApplication::translate("tolvan::OverlayHints",
        "Box: click an element (scroll — larger or smaller) or drag · Oval: drag · Shift — "
        "square or circle · Hide: drag over something")) });
    lines.append({ Run::smallText(QCoreApplication::translate("tolvan::OverlayHints",
        "Drag a shape by its line — move · by a handle — resize · Alt drag a mark — move it whole")) });
    lines.append({ Run::smallText(QCoreApplication::translate("tolvan::OverlayHints",
        "Drag an area's corner or side — adjust it · drag inside — move it · Shift and drag "
        "inside — a new area")) });
    lines.append({ Run::keyCap(QStringLiteral("Ctrl+1–Ctrl+4")),
        Run::plain(QCoreApplication::translate("tolvan::OverlayHints", "tools")), Run::keyCap(QStringLiteral("Ctrl+Z")),
        Run::plain(QCoreApplication::translate("tolvan::OverlayHints", "undo the last mark")) });
    return lines;
}

QList<Column> hintGrid()
{
    return {
        { QCoreApplication::translate("tolvan::OverlayHints", "Marks"),
            { { Run::smallText(QCoreApplication::translate("tolvan::OverlayHints", "click — a number")) },
                { Run::smallText(QCoreApplication::translate("tolvan::OverlayHints", "drag a number — an arrow")) },
                { Run::smallText(QCoreApplication::translate("tolvan::OverlayHints", "click a number — remove")) },
                { Run::keyCap(QStringLiteral("Ctrl+Z")),
                    Run::smallText(QCoreApplication::translate("tolvan::OverlayHints", "undo")) } } },
        { QCoreApplication::translate("tolvan::OverlayHints", "Shapes"),
            { { Run::keyCap(QStringLiteral("Ctrl+1")),
                  Run::smallText(QCoreApplication::translate("tolvan::OverlayHints", "Point")),
                  Run::keyCap(QStringLiteral("Ctrl+2")),
                  Run::smallText(QCoreApplication::translate("tolvan::OverlayHints", "Box")) },
                { Run::keyCap(QStringLiteral("Ctrl+3")),
                    Run::smallText(QCoreApplication::translate("tolvan::OverlayHints", "Oval")),
                    Run::keyCap(QStringLiteral("Ctrl+4")),
                    Run::smallText(QCoreApplication::translate("tolvan::OverlayHints", "Hide")) },
                { Run::keyCap(QStringLiteral("Shift")),
                    Run::smallText(QCoreApplication::translate("tolvan::OverlayHints", "square or circle")) },
                { Run::smallText(
                    QCoreApplication::translate("tolvan::OverlayHints", "scroll — a larger or smaller element")) } } },
        { QCoreApplication::translate("tolvan::OverlayHints", "Adjust"),
            { { Run::smallText(QCoreApplication::translate("tolvan::OverlayHints", "drag the outline — move")) },
                { Run::smallText(QCoreApplication::translate("tolvan::OverlayHints", "drag a handle — resize")) },
                { Run::keyCap(QStringLiteral("Alt")),
                    Run::smallText(QCoreApplication::translate("tolvan::OverlayHints", "+ number — the whole mark")) },
                { Run::smallText(QCoreApplication::translate("tolvan::OverlayHints", "an area's corner — its size")) },
                { Run::smallText(
                    QCoreApplication::translate("tolvan::OverlayHints", "drag inside an area — move it")) },
                { Run::keyCap(QStringLiteral("Shift")),
                    Run::smallText(
                        QCoreApplication::translate("tolvan::OverlayHints", "+ drag inside — a new area")) } } },
    };
}

bool blocked(const QRectF& rect, const std::optional<QPointF>& pointer, const std::optional<QRectF>& drag,
             const QList<QRectF>& areas)
{
    // The rect grows 48 left and right and 40 up and down for the pointer test. Example:
    // (100,10,200,40) grows to (52,−30)–(348,90), so a pointer at (60,80) blocks it.
    if (pointer && rect.adjusted(-48, -40, 48, 40).contains(*pointer))
        return true;
    if (drag && drag->intersects(rect))
        return true;
    // Any area overlapping the rect blocks it.
    for (const QRectF& area : areas) {
        if (area.intersects(rect))
            return true;
    }
    return false;
}

Placement place(double widest, qsizetype lines, const QRectF& bounds, double top, bool atBottom,
                const std::function<bool(const QRectF&)>& isBlocked)
{
    const double w = widest + 32;
    const double n = double(lines);
    // Example: widest 300 and 2 lines give w = 332 and h = 2·20 + 1·4 + 16 = 60. With 0 lines, max
    // keeps h at 16.
    const double h = n * 20 + std::max(n - 1, 0.0) * 4 + 16;
    // The pill is centred horizontally on the bounds.
    const double x = bounds.center().x() - w / 2;
    const QRectF topPlace(x, top, w, h);
    const QRectF bottomPlace(x, bounds.bottom() - 40 - h, w, h);
    // Each place with the band towards the middle where the voice line goes.
    const QRectF topZone = topPlace.united(topPlace.translated(0, 42));
    const QRectF bottomZone = bottomPlace.united(bottomPlace.translated(0, -42));
    // A null test means nothing blocks, so the pill stays where it was asked to go.
    const bool hereBlocked = isBlocked && isBlocked(atBottom ? bottomZone : topZone);
    Placement placement;
    placement.atBottom = atBottom;
    if (hereBlocked) {
        // Reached only when hereBlocked is true, which needs isBlocked to be non-null.
        const bool thereBlocked = isBlocked(atBottom ? topZone : bottomZone);
        if (thereBlocked) {
            // With both places blocked the pill stays put and only fades.
            placement.alpha = 0.18;
        } else {
            // The pill moves only when the other place is free; flipped marks the jump.
            placement.atBottom = !atBottom;
            placement.flipped = true;
        }
    }
    placement.rect = placement.atBottom ? bottomPlace : topPlace;
    return placement;
}

} // namespace tolvan::OverlayHints
