#pragma once

// The pieces findings() is built from, shared between its files and used
// nowhere else: the cover geometry (SecretCoverGeometry.cpp), values wrapped
// over lines (SecretWrappedValues.cpp), key blocks (SecretKeyBlocks.cpp),
// public values and what the screen wrapped off them (SecretPublicValues.cpp)
// and columns of text tables (SecretTableColumns.cpp).

#include "secrets/OCRLine.h"
#include "secrets/SecretFinding.h"
#include "secrets/SecretScanner.h"

#include <QList>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringView>

#include <optional>

namespace tolvan {
class CompiledPattern;
}

namespace tolvan::SecretScanner::FindingParts {

// A line that ends in a token of this many units may go on below.
constexpr qsizetype longToken = 20;
// How far apart, in average character widths, the left edges of a line and
// the line that continues it may be.
constexpr double nextLineReach = 8;

// --- Cover geometry

bool isFiniteRect(const QRectF& r);
// The box widened by the safety margins (a quarter of `lineHeight`, at least
// 4 pixels, on the sides; a fifth, at least 3, above and below) and clipped
// to the image. Above and below it widens only into blank space: never past
// the ink of another line (`ink`, the lines' rectangles), which on tightly
// set lines the margin would paint. A line more than half above `own` (the
// box's line, or its key block) stops it at the top, one more than half
// below at the bottom; its own line and lines beside it stop nothing.
// Nothing when that leaves no area.
std::optional<QRectF> coverArea(const QRectF& box, const QRectF& own, double lineHeight, const QList<QRectF>& ink,
                                QSize imageSize);
// The rectangles of the lines that have one, for coverArea().
QList<QRectF> inkOf(const QList<OCRLine>& lines);
// The finding that covers `length` units of a line's raw text from `start`;
// nothing where the range cannot be placed or its box is too small.
std::optional<SecretFinding> findingAt(const OCRLine& line, qsizetype start, qsizetype length, const QString& label,
                                       SecretFinding::Kind kind, const QList<QRectF>& ink, QSize imageSize);
// Line indexes in order of their top edge; a line without a usable top
// sorts last.
QList<qsizetype> byTop(const QList<OCRLine>& lines);
// The nearest line below line `i` whose left edge is near its own: the line
// a value at the end of line `i` would wrap onto. Nothing for a line
// without a usable rectangle or text.
std::optional<qsizetype> lineBelow(const QList<OCRLine>& lines, qsizetype i);

// --- Values wrapped over lines

// Length of the token run at the end of the text, up to two closing "="
// passed over and not counted. Pieces of a token that recognition broke
// with single blanks count with their blanks ("…cock1 eryShDy…").
qsizetype trailingRun(QStringView norm);
// Findings of values that run on from the end of one line to the start of
// the line below. Lines in `publicBody` give no loose random token.
// `standIns` gets, by line index, the range of a documented sample that the
// screen wrapped over lines (empty where there is none): no finding of a
// line's own may cover it either.
void wrappedFindings(const QList<OCRLine>& lines, const QList<bool>& publicBody, const QList<QRectF>& ink,
                     QSize imageSize, QList<SecretFinding>& out, QList<TextRange>& standIns);

// --- Key blocks

// The lines of a block after its begin line, in top order from `from`:
// body lines of Base64 with no wide gap between them, up to `most` lines,
// the end marker taken when it comes. Answers one past the last line taken;
// `block` grows by the lines taken.
qsizetype blockEnd(const QList<OCRLine>& lines, const QList<qsizetype>& order, qsizetype from, int most,
                   const CompiledPattern& end, QRectF& block);
// One finding for each private-key block.
void privateKeyBlocks(const QList<OCRLine>& lines, const QList<QRectF>& ink, QSize imageSize, QList<SecretFinding>& out);

// --- Public values

// By line index: the lines inside public key and certificate blocks, and the
// rows the screen wrapped off a public value.
QList<bool> publicBodies(const QList<OCRLine>& lines);

// --- Columns of text tables

// Values in a column of a text table whose header names a secret.
void tableColumnFindings(const QList<OCRLine>& lines, const QList<QRectF>& ink, QSize imageSize,
                         QList<SecretFinding>& out);

} // namespace tolvan::SecretScanner::FindingParts
