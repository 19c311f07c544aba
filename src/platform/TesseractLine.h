#pragma once

#include "platform/TextReader.h"

#include <QImage>
#include <QList>
#include <QRect>
#include <QRectF>
#include <QString>

#include <functional>
#include <vector>

// One line as the engine read it, turned into a TextReader::Line set on the
// ink of the page: what the Tesseract reader does with each result. Pure;
// any thread.
namespace tolvan::TesseractLine {

// Neighbouring pixels that differ by more than this many grey levels are
// ink: anti-aliased glyph edges do, flat panels and gradients do not.
constexpr int inkContrast = 24;

struct Glyph {
    QString text;
    QRectF rect; // engine pixels; null when the engine gave none
};

struct Word {
    QString text;
    QRectF rect; // engine pixels
    QList<Glyph> glyphs;
};

struct Raw {
    // Of the glyphs' confidences, 0 to 100.
    double confidenceSum = 0;
    int glyphCount = 0;
    QList<Word> words;
};

// From the engine's pixels to the page's.
using ToImage = std::function<QRectF(const QRectF&)>;

// Whether the horizontal edge between x - 1 and x of `row` is ink: an edge
// that runs on unchanged into the rows above and below is a border.
bool edgeAt(const uchar* above, const uchar* row, const uchar* below, int x);

// Which columns of `rect` of `grey` hold ink (flags from rect.left()).
std::vector<char> inkColumns(const QImage& grey, const QRect& rect);

// The line read from `segment` of `grey` (whose background grey level is
// `background`). `alone`: the segment was read as one line, so the line is
// set on its ink (marks the engine invented at its ends dropped,
// underscores it lost put back, false blanks closed, every word the height
// of a typical line of `lineHeight` pixels); otherwise the engine's boxes
// stand. An empty line when nothing was read.
TextReader::Line place(Raw raw, const ToImage& toImage, const QImage& grey, const QRect& segment, int background,
                       bool alone, int lineHeight);

// `b` continues `a` on the same row: appended after one blank.
void append(TextReader::Line& a, TextReader::Line b);

} // namespace tolvan::TesseractLine
