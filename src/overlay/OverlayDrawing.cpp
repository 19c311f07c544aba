/*
 * Paints the overlay's drawn layer over the frozen screen and lays out its tool strip. paint draws
 * in a fixed order so later layers sit on top: the darkening with holes for the areas, frames,
 * area-carried covers and marks, the element highlight, handles, the tool's drag preview, the
 * pending rect and the hovered window's handles. Each drawing helper that sets pen, brush or font
 * wraps the change in save and restore, so the caller's painter state survives. The strip's cell
 * width is measured from the longest title and key, and toolStripRect, toolCell and toolCellParts
 * derive their geometry from it.
 */
#include "overlay/OverlayDrawing.h"

#include "overlay/OverlayEditing.h"
#include "overlay/OverlayHits.h"
#include "overlay/OverlayMetrics.h"
#include "overlay/OverlayModel.h"
#include "session/MarkKind.h"
#include "session/MarkStyle.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tolvan::OverlayDrawing {

namespace {

QColor black(qreal alpha)
{
    QColor c(Qt::black);
    c.setAlphaF(float(alpha));
    return c;
}

// Frames with a NaN or infinite coordinate are skipped rather than drawn.
bool finite(const QRectF& r)
{
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

} // namespace

QColor white(qreal alpha)
{
    QColor c(Qt::white);
    c.setAlphaF(float(alpha));
    return c;
}

QFont viewFont(qreal size, QFont::Weight weight, const QPaintDevice* device)
{
    QFont font;
    // One point of the drawing is one logical pixel, whatever the screen's
    // dots per inch.
    const int dpi = device ? device->logicalDpiY() : 72;
    // Dividing by the density makes the point size render as `size` logical pixels. Example: at 96
    // dpi a size of 12 becomes 9 pt, which is 12 pixels there; a zero or negative density counts
    // as 72.
    font.setPointSizeF(size * 72.0 / (dpi > 0 ? dpi : 72));
    font.setWeight(weight);
    return font;
}

void darken(QPainter& painter, const QRectF& bounds, const QList<QRectF>& holes)
{
    QPainterPath path;
    // Under the even-odd rule each added rect flips inside and outside, so a hole cuts out the
    // darkening and a second hole over it darkens that part again.
    path.setFillRule(Qt::OddEvenFill);
    path.addRect(bounds);
    for (const QRectF& hole : holes)
        path.addRect(hole);
    painter.fillPath(path, black(0.46));
}

QPainterPath brackets(const QRectF& r, qreal length)
{
    const qreal L = length;
    // The corner radius is half the stroke length, at most 8, so the straight part of each stroke
    // is never negative; d is the arc's bounding square.
    const qreal q = std::min(L * 0.5, qreal(8));
    const qreal d = 2 * q;
    QPainterPath path;
    // Top-left, top-right, bottom-right, bottom-left; each a short line into
    // the corner, a quarter circle of radius q and a line out of it.
    path.moveTo(r.left(), r.top() + L);
    path.lineTo(r.left(), r.top() + q);
    // Qt measures arc angles counter-clockwise from three o'clock, so starting at 180 and sweeping
    // -90 turns from the left side up onto the top edge.
    path.arcTo(QRectF(r.left(), r.top(), d, d), 180, -90);
    path.lineTo(r.left() + L, r.top());

    path.moveTo(r.right() - L, r.top());
    path.lineTo(r.right() - q, r.top());
    path.arcTo(QRectF(r.right() - d, r.top(), d, d), 90, -90);
    path.lineTo(r.right(), r.top() + L);

    path.moveTo(r.right(), r.bottom() - L);
    path.lineTo(r.right(), r.bottom() - q);
    path.arcTo(QRectF(r.right() - d, r.bottom() - d, d, d), 0, -90);
    path.lineTo(r.right() - L, r.bottom());

    path.moveTo(r.left() + L, r.bottom());
    path.lineTo(r.left() + q, r.bottom());
    path.arcTo(QRectF(r.left(), r.bottom() - d, d, d), 270, -90);
    path.lineTo(r.left(), r.bottom() - L);
    return path;
}

void drawFrame(QPainter& painter, const QRectF& rect, bool active, const QRectF& bounds, const QColor& accent)
{
    // Clipped 3 inside the bounds so the brackets, drawn 2 further out, stay on screen.
    const QRectF f = rect.intersected(bounds.adjusted(3, 3, -3, -3));
    if (f.isEmpty() || !finite(f))
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(white(active ? 0.55 : 0.40), 1));
    // Insetting by half the 1-wide pen puts the line on pixel centres inside the rect.
    painter.drawRect(f.adjusted(0.5, 0.5, -0.5, -0.5));

    // Brackets are a third of the shorter side, at most 22. Example: a 30 × 90 frame gets brackets
    // 10 long with a corner radius of 5.
    const qreal length = std::min({f.width() / 3, f.height() / 3, qreal(22)});
    const QPainterPath corners = brackets(f.adjusted(-2, -2, 2, 2), length);
    const qreal w = active ? 4 : 3;
    // The same path is stroked twice, first wider in translucent black and then in colour on top,
    // leaving a dark rim around each bracket.
    painter.setPen(QPen(black(0.30), w + 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(corners);
    painter.setPen(QPen(active ? accent : QColor(Qt::white), w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(corners);
    painter.restore();
}

void drawHandles(QPainter& painter, const QRectF& rect)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::white);
    painter.setPen(QPen(black(0.55), 1));
    for (const QPointF& p : OverlayHits::handles(rect))
        painter.drawRoundedRect(QRectF(p.x() - 4, p.y() - 4, 8, 8), 2, 2);
    painter.restore();
}

void drawCover(QPainter& painter, const QRectF& rect)
{
    painter.save();
    painter.fillRect(rect, Qt::black);
    QPen edge(white(0.55), 1);
    // Dashes of 4 on and 3 off, in pen widths, which with this 1-wide pen are pixels.
    edge.setDashPattern({4, 3});
    edge.setDashOffset(0);
    painter.setPen(edge);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect.adjusted(0.5, 0.5, -0.5, -0.5));
    painter.restore();
}

QString hoverLabel(const ElementInfo& element)
{
    QString text = element.role;
    // Name and id are added only when present. Example: role "button", name "OK" and no id give
    // "button «OK»".
    if (!element.name.isEmpty())
        text += QStringLiteral(" «") + element.name + QStringLiteral("»");
    if (!element.id.isEmpty())
        text += QStringLiteral(" #") + element.id;
    return text;
}

void drawHover(QPainter& painter, const QRectF& rect, const ElementInfo& element, const QRectF& bounds,
               const QColor& accent)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor tint = accent;
    tint.setAlphaF(0.16f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    painter.drawRoundedRect(rect, 3, 3);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(accent, 2));
    painter.drawRoundedRect(rect.adjusted(1, 1, -1, -1), 3, 3);

    const QString text = hoverLabel(element);
    const QFont font = viewFont(11, QFont::DemiBold, painter.device());
    const QFontMetricsF metrics(font, painter.device());
    const QSizeF size(metrics.horizontalAdvance(text), metrics.height());
    // Text plus 6 of padding on each side, but at most 16 less than the bounds' width; text that
    // does not fit is elided below.
    const qreal width = std::min(bounds.width() - 16, size.width() + 12);
    const qreal height = size.height() + 4;
    // The label sits 8 above the rect; when that would leave under 4 above it, it goes 4 inside
    // the rect's top.
    qreal y = rect.top() - size.height() - 8;
    if (y < 4)
        y = rect.top() + 4;
    qreal x = std::max(rect.left(), qreal(4));
    // After aligning with the rect's left, the label is kept 4 from the bounds' right; that limit
    // wins when both cannot hold.
    x = std::min(x, bounds.right() - width - 4);
    const QRectF label(x, y, width, height);
    QColor back = QColor::fromRgbF(0.08f, 0.08f, 0.08f);
    back.setAlphaF(0.86f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(back);
    painter.drawRoundedRect(label, 6, 6);
    painter.setFont(font);
    painter.setPen(Qt::white);
    const QRectF inner = label.adjusted(6, 2, -6, -2);
    painter.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(text, Qt::ElideRight, inner.width()));
    painter.restore();
}

void paint(QPainter& painter, const OverlayModel& model, const Look& look)
{
    const QRectF bounds = model.bounds();
    const QList<SelectedRegion>& regions = model.regions();
    const bool dragging = model.isDragging();
    const std::optional<int> active = model.active();
    // Checked before regions[*active] is read below; an index outside the list draws no active
    // frame or handles.
    const bool validActive = active && *active >= 0 && *active < regions.size();

    painter.save();
    // The fade-in applies to every layer; the final restore gives the caller back its opacity.
    painter.setOpacity(look.opacity);

    // 1. The picture outside the areas (and the pending rect) goes dark.
    QList<QRectF> holes;
    holes.reserve(regions.size() + 1);
    for (const SelectedRegion& area : regions)
        holes.append(area.rect);
    const std::optional<QRectF> pending = model.pendingRect();
    if (pending)
        holes.append(*pending);
    darken(painter, bounds, holes);

    // 2. Frames.
    for (int i = 0; i < regions.size(); ++i)
        drawFrame(painter, regions[i].rect, active == i, bounds, look.accent);

    // 3. Covers, 4. marks, both carried by their area.
    for (const SelectedRegion& area : regions) {
        for (const QRectF& cover : area.covers)
            drawCover(painter, cover.translated(area.rect.topLeft()));
    }
    for (const SelectedRegion& area : regions) {
        if (area.marks.isEmpty())
            continue;
        QList<AreaMark> placed;
        placed.reserve(area.marks.size());
        for (const AreaMark& mark : area.marks)
            placed.append(mark.placed(area.rect.topLeft(), 1));
        MarkStyle::draw(painter, placed, 1);
    }

    // 5. The element the box tool would take.
    if (!dragging) {
        if (const auto hover = model.hoverRect())
            drawHover(painter, hover->first, hover->second, bounds, look.accent);
    }

    // 6. Handles of the active area, 7. of the thing under the pointer or
    // being edited.
    if (model.isMultiRegion() && !dragging && !model.pressedEdit() && validActive)
        drawHandles(painter, regions[*active].rect);
    if (const auto edit = model.highlightedEdit()) {
        if (const std::optional<QRectF> rect = OverlayEditing::editRect(regions, edit->first, edit->second))
            drawHandles(painter, *rect);
    }

    // 8. What the drag of a tool would make, as its kind shows it.
    if (const std::optional<ShapePreview> preview = model.shapePreview()) {
        if (const MarkKind* kind = MarkKind::of(preview->tool)) {
            // The kind's preview gets its own save and restore, so its pen and brush do not reach
            // later layers.
            painter.save();
            kind->drawPreview(painter, DrawnShape{preview->mark, preview->cover});
            painter.restore();
        }
    }

    // 9. The rubber band or the window a click would take.
    if (pending)
        drawFrame(painter, *pending, false, bounds, look.accent);

    // 10. The window's handles, kept inside the screen.
    if (!model.areaDragRect() && !model.isPressed()) {
        if (const std::optional<QRectF> window = model.hoverWindow()) {
            const QRectF inside = window->intersected(bounds.adjusted(4, 4, -4, -4));
            if (!inside.isEmpty())
                drawHandles(painter, inside);
        }
    }
    painter.restore();
}

namespace {

// Where a cell's parts sit: the glyph in the first 26, the title after it
// and its key right after the title, so that the key reads as the title's
// and the cell's spare room falls between one tool and the next. A cell is
// at least 8 wider than its title and key (at least 26 between the key
// and the next glyph, over four times the gap before the key).
constexpr qreal toolTitleLeft = 26;
constexpr qreal toolKeyRight = 8;
constexpr qreal toolTitleKeyGap = 6;
constexpr qreal toolCellSpare = 10;

QFont toolTitleFont(const QPaintDevice* device)
{
    return viewFont(11.5, QFont::Medium, device);
}

QFont toolKeyFont(const QPaintDevice* device)
{
    return viewFont(10, QFont::Normal, device);
}

} // namespace

qreal toolCellWidth()
{
    // Measured where a point is one pixel, as the view draws them.
    QImage ruler(1, 1, QImage::Format_ARGB32_Premultiplied);
    // This density leaves viewFont's sizes unscaled, so the measured widths are in view points
    // whatever screen is in use.
    ruler.setDotsPerMeterX(2835); // 72 dots per inch
    ruler.setDotsPerMeterY(2835);
    const QFontMetricsF title(toolTitleFont(&ruler), &ruler);
    const QFontMetricsF key(toolKeyFont(&ruler), &ruler);
    const QList<const MarkKind*>& kinds = MarkKind::all();
    qreal widest = 0;
    // Each tool needs its title and key plus the fixed parts: 26 before the title, 6 between title
    // and key, 10 spare and 8 at the right.
    for (int i = 0; i < kinds.size(); ++i)
        widest = std::max(widest, toolTitleLeft + title.horizontalAdvance(kinds[i]->title()) + toolTitleKeyGap
                                      + key.horizontalAdvance(toolKeyText(i)) + toolCellSpare + toolKeyRight);
    // Rounded up, and never narrower than OverlayMetrics::toolCellWidth.
    return std::max(OverlayMetrics::toolCellWidth, std::ceil(widest));
}

qreal toolStripWidth()
{
    return qreal(MarkKind::all().size()) * toolCellWidth() + 2 * OverlayMetrics::toolCellOffset;
}

std::optional<QRectF> toolStripRect(bool multiRegion, const std::optional<QRectF>& noteCard, bool notch,
                                    const std::optional<QRectF>& activeArea, const QRectF& bounds)
{
    // No strip unless several areas are allowed and the note card shows.
    if (!multiRegion || !noteCard)
        return std::nullopt;
    if (!notch || !activeArea)
        return QRectF(noteCard->left(), noteCard->top() - toolStripHeight - 6, toolStripWidth(), toolStripHeight);
    const QRectF& a = *activeArea;
    qreal y = a.bottom() + 8;
    // Example: with bounds ending at 1080, an area ending at 1060 would put the strip at 1068,
    // past 1072, so it moves above the area. If that lands above 8, as for an area starting at 20,
    // it goes inside the area's bottom, at 1022.
    if (y + toolStripHeight > bounds.bottom() - 8)
        y = a.top() - toolStripHeight - 8;
    if (y < 8)
        y = a.bottom() - toolStripHeight - 8;
    // Aligned with the area's left but kept 8 from either side; the right limit wins when both
    // cannot hold.
    qreal x = std::max(a.left(), qreal(8));
    const qreal width = toolStripWidth();
    x = std::min(x, bounds.right() - width - 8);
    return QRectF(x, y, width, toolStripHeight);
}

QRectF toolCell(const QRectF& bounds, int index)
{
    const qreal width = toolCellWidth();
    // Cells sit side by side after the strip's offset, 3 in from its top and bottom.
    return QRectF(bounds.left() + width * index + OverlayMetrics::toolCellOffset, bounds.top() + 3, width,
                  bounds.height() - 6);
}

ToolCellParts toolCellParts(const QRectF& cell, int index, const QFontMetricsF& title, const QFontMetricsF& key)
{
    const QList<const MarkKind*>& kinds = MarkKind::all();
    const qreal keyWidth = key.horizontalAdvance(toolKeyText(index));
    // The title keeps clear of its key: the cells are made wide enough for
    // both, but the strip may be given less room than it asked for.
    const qreal titleRoom = std::max<qreal>(cell.width() - toolTitleLeft - toolTitleKeyGap - keyWidth - toolKeyRight, 0);
    // An index with no kind takes all the room; otherwise the title gets its rounded-up width or
    // the room, whichever is smaller.
    const qreal titleWidth = index >= 0 && index < kinds.size()
        ? std::min(std::ceil(title.horizontalAdvance(kinds[index]->title())), titleRoom)
        : titleRoom;
    const qreal h = title.height();
    ToolCellParts parts;
    parts.glyph = QRectF(cell.left() + 8, cell.center().y() - 7, 14, 14);
    parts.title = QRectF(cell.left() + toolTitleLeft, cell.center().y() - h / 2, titleWidth, h);
    // The key starts one gap after the title and spans the cell's height, so vertical centring
    // places it mid-cell; 1 is added to its rounded width.
    parts.key = QRectF(parts.title.right() + toolTitleKeyGap, cell.top(), std::ceil(keyWidth) + 1, cell.height());
    return parts;
}

QString toolKeyText(int index)
{
    // Index i shows i + 1; the pattern is translatable under this namespace's context.
    return QCoreApplication::translate("tolvan::OverlayDrawing", "Ctrl+%1").arg(index + 1);
}

void drawToolStrip(QPainter& painter, const QRectF& bounds, MarkTool current, bool sticky)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont titleFont = toolTitleFont(painter.device());
    const QFont keyFont = toolKeyFont(painter.device());
    const QFontMetricsF titleMetrics(titleFont, painter.device());
    const QFontMetricsF keyMetrics(keyFont, painter.device());
    const QList<const MarkKind*>& kinds = MarkKind::all();
    for (int i = 0; i < kinds.size(); ++i) {
        const MarkKind& kind = *kinds[i];
        const QRectF cell = toolCell(bounds, i);
        const bool chosen = kind.tool() == current;
        if (chosen) {
            painter.setPen(Qt::NoPen);
            // The chosen tool's cell is backed by a pill, brighter when the choice is sticky.
            painter.setBrush(white(sticky ? 0.30 : 0.20));
            painter.drawRoundedRect(cell, 12, 12);
        }
        const qreal textAlpha = chosen ? 1.0 : 0.7;
        const ToolCellParts parts = toolCellParts(cell, i, titleMetrics, keyMetrics);
        drawToolGlyph(painter, kind.tool(), parts.glyph);
        painter.setFont(titleFont);
        painter.setPen(white(textAlpha));
        painter.drawText(parts.title, Qt::AlignLeft | Qt::AlignTop,
                         titleMetrics.elidedText(kind.title(), Qt::ElideRight, parts.title.width()));
        painter.setFont(keyFont);
        painter.setPen(white(0.45));
        painter.drawText(parts.key, Qt::AlignLeft | Qt::AlignVCenter, toolKeyText(i));
    }
    painter.restore();
}

void drawToolGlyph(QPainter& painter, MarkTool tool, const QRectF& rect)
{
    const MarkKind* kind = MarkKind::of(tool);
    // A tool with no kind draws nothing.
    if (!kind)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    kind->drawGlyph(painter, rect);
    painter.restore();
}

} // namespace tolvan::OverlayDrawing
