#pragma once

#include "session/ElementInfo.h"
#include "session/MarkTool.h"

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

#include <optional>

class QFontMetricsF;
class QPainter;
class QPaintDevice;

namespace tolvan {

class OverlayModel;

// How the selection overlay draws what the user builds over the frozen
// screen: the darkening outside the areas, frames with corner brackets,
// covers, marks, highlights, handles, the live preview of a drag and the tool
// strip. View points throughout (origin top-left, y down).
namespace OverlayDrawing {

// The tool strip's size: one cell per kind of mark, 644 for six while the
// titles and keys fit the narrowest cell.
qreal toolStripWidth();
// The width of every cell of the strip: room for the glyph, the widest title
// and the widest key beside it in the language shown, at least 106.
qreal toolCellWidth();
inline constexpr qreal toolStripHeight = 30;

// What the drawing needs besides the model.
struct Look {
    QColor accent;      // the user's highlight colour
    qreal opacity = 1;  // the fade-in of the drawn layer
};

// White at `alpha` (0…1), the overlay's text and edge colour on dark pills.
QColor white(qreal alpha);

// A font of `size` logical pixels (1 pt = 1 logical px) for `device`.
QFont viewFont(qreal size, QFont::Weight weight, const QPaintDevice* device);

// The whole drawn layer, bottom to top: darkening, frames, covers, marks,
// element highlight, handles of the active area, the preview of a drag, the
// frame of the pending rect and the handles of the window under the pointer.
void paint(QPainter& painter, const OverlayModel& model, const Look& look);

// Black at 0.46 everywhere except inside the holes; where holes overlap an
// even number of times it is dark again (even-odd).
void darken(QPainter& painter, const QRectF& bounds, const QList<QRectF>& holes);

// An area's frame kept 3 inside the bounds, with corner brackets.
void drawFrame(QPainter& painter, const QRectF& rect, bool active, const QRectF& bounds, const QColor& accent);

// Four rounded corner strokes of length `length` around `rect`.
QPainterPath brackets(const QRectF& rect, qreal length);

// The eight 8 × 8 handles of a rect.
void drawHandles(QPainter& painter, const QRectF& rect);

// A cover: opaque black with a dashed light edge.
void drawCover(QPainter& painter, const QRectF& rect);

// The highlighted accessibility element with its label above (or inside).
void drawHover(QPainter& painter, const QRectF& rect, const ElementInfo& element, const QRectF& bounds,
               const QColor& accent);
// The label text of an element: role «name» #id.
QString hoverLabel(const ElementInfo& element);

// Where the tool strip goes; none unless several areas are allowed and the
// note card shows. Without an island, or without an active area, it sits
// above the note card; otherwise below the active area, above it near the
// bottom edge, or inside its bottom for an area as high as the screen.
std::optional<QRectF> toolStripRect(bool multiRegion, const std::optional<QRectF>& noteCard, bool notch,
                                    const std::optional<QRectF>& activeArea, const QRectF& bounds);

// The strip's cells, one per tool, in `strip`-local points: glyph, title and key.
void drawToolStrip(QPainter& painter, const QRectF& bounds, MarkTool current, bool sticky);
// The cell of tool index i (0 for the first) inside strip bounds.
QRectF toolCell(const QRectF& bounds, int index);
// Where a cell's glyph, title and key go: the key right after its title, the
// cell's spare room after the key, before the next tool.
struct ToolCellParts {
    QRectF glyph, title, key;
};
ToolCellParts toolCellParts(const QRectF& cell, int index, const QFontMetricsF& title, const QFontMetricsF& key);
// "Ctrl+1", "Ctrl+2" … for tool index 0, 1 ….
QString toolKeyText(int index);
// A 14 × 14 picture of the tool, as its kind draws it.
void drawToolGlyph(QPainter& painter, MarkTool tool, const QRectF& rect);

} // namespace OverlayDrawing
} // namespace tolvan
