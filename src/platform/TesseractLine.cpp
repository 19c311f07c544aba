#include "platform/TesseractLine.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace tolvan::TesseractLine {

namespace {

// An edge whose two sides stay within this of the rows above and below runs
// on vertically: a border, not a glyph.
constexpr int stillTolerance = 4;
// An underscore lies in the lowest rows of a line, below this share of
// its height, and is looked for over this many cells either side of the
// middle of the cell it takes.
constexpr double underscoreRows = 0.7;
constexpr double underscoreSpan = 0.35;
// Air above and below a line's box, in typical line heights.
constexpr double lineAir = 0.1;
// Blanks the engine puts inside one token ("DATABASE _URL", "postgres:
// //app") are closed. In a monospaced line a blank is kept where the
// glyphs on either side are at least this many cells apart (a space is a
// whole empty cell); in proportional text, where a space is narrow and the
// engine seldom breaks a token, where the ink leaves a gap of at least this
// share of a character.
constexpr double monospacedCells = 1.5;
constexpr double joinGap = 0.3;
// Ink as found here reaches one pixel further than the glyph (an edge marks
// the pixels on both of its sides), so blanks measure narrower by this.
constexpr double inkSpread = 1;
// A line is monospaced when this share of its glyph steps is within 30 %
// of the typical step (the engine's glyph boxes jitter by a pixel or two);
// measured on long lines: 0.91 and more for monospaced fonts, 0.81 and
// less otherwise; short lines spread wider.
constexpr double gridShare = 0.85;
constexpr double gridTolerance = 0.3;
// Ink at the end of a line at least this many glyph steps wide is a whole
// letter, not a quote or bracket before or after it.
constexpr double broadGlyph = 0.75;
// A glyph box wider than this many typical glyphs is an engine misplacement.
constexpr double wideGlyph = 2.5;

bool differs(int a, int b)
{
    return std::abs(a - b) > inkContrast;
}

bool still(int a, int b)
{
    return std::abs(a - b) <= stillTolerance;
}

// The grid of a line: the typical step from glyph to glyph (image pixels)
// and whether the line keeps to it (monospaced).
struct Grid {
    double step = 0;
    bool monospaced = false;
};

Grid gridOf(const Raw& raw, const ToImage& toImage)
{
    std::vector<double> steps;
    for (const Word& word : raw.words)
        for (qsizetype i = 1; i < word.glyphs.size(); ++i)
            if (!word.glyphs[i].rect.isNull() && !word.glyphs[i - 1].rect.isNull())
                steps.push_back(toImage(word.glyphs[i].rect).left() - toImage(word.glyphs[i - 1].rect).left());
    Grid grid;
    if (steps.empty())
        return grid;
    std::vector<double> sorted = steps;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    grid.step = sorted[sorted.size() / 2];
    const auto onGrid = std::count_if(steps.begin(), steps.end(),
                                      [&](double d) { return std::abs(d - grid.step) <= gridTolerance * grid.step; });
    grid.monospaced = grid.step > 0 && steps.size() >= 4 && double(onGrid) >= gridShare * double(steps.size());
    return grid;
}

// Whether the columns [x0, x1) of `segment` hold an underscore: ink across
// most of them, and only in the lowest rows of the line.
bool underscoreAt(const QImage& grey, const QRect& segment, int background, double x0, double x1)
{
    const int from = std::max(segment.left(), int(std::ceil(x0)));
    const int to = std::min(segment.right() + 1, int(std::floor(x1)));
    if (to - from < 2)
        return false;
    const int low = segment.top() + int(underscoreRows * segment.height());
    int inked = 0;
    for (int x = from; x < to; ++x) {
        bool any = false;
        for (int y = segment.top(); y <= segment.bottom(); ++y) {
            if (std::abs(grey.constScanLine(y)[x] - background) <= 2 * inkContrast)
                continue;
            if (y < low)
                return false;
            any = true;
        }
        inked += any;
    }
    return inked >= 0.6 * (to - from);
}

// The engine often reads an underscore in small monospaced text as a
// blank or not at all ("sk live", "sklive"). Where the grid has room for a
// glyph that was not read, and the ink there is a low horizontal stroke, it
// is put back: between two words one cell apart across a blank, or
// between two glyphs of a word two cells apart.
void recoverUnderscores(Raw& raw, const ToImage& toImage, const Grid& grid,
                        const std::function<bool(double, double)>& underscore)
{
    if (!grid.monospaced || grid.step <= 0)
        return;
    const double cell = grid.step;
    const auto missingCell = [&](const Glyph& a, const Glyph& b) -> std::optional<double> {
        if (a.rect.isNull() || b.rect.isNull())
            return std::nullopt;
        const double from = toImage(a.rect).left();
        const double step = toImage(b.rect).left() - from;
        if (step < (2 - gridTolerance) * cell || step > (2 + gridTolerance) * cell)
            return std::nullopt;
        const double centre = from + step / 2 + cell / 2;
        if (!underscore(centre - underscoreSpan * cell, centre + underscoreSpan * cell))
            return std::nullopt;
        return from + step / 2;
    };
    const auto underscoreGlyph = [&](const Glyph& a, double left) {
        QRectF rect = a.rect;
        const QRectF placed = toImage(a.rect);
        rect.translate((left - placed.left()) * (rect.width() / std::max(1.0, placed.width())), 0);
        return Glyph{QStringLiteral("_"), rect};
    };
    for (Word& word : raw.words)
        for (qsizetype i = 1; i < word.glyphs.size(); ++i)
            if (const auto at = missingCell(word.glyphs[i - 1], word.glyphs[i])) {
                word.glyphs.insert(i, underscoreGlyph(word.glyphs[i - 1], *at));
                ++i;
            }
    for (qsizetype w = 1; w < raw.words.size(); ++w) {
        Word& a = raw.words[w - 1];
        Word& b = raw.words[w];
        if (a.glyphs.isEmpty() || b.glyphs.isEmpty())
            continue;
        if (const auto at = missingCell(a.glyphs.last(), b.glyphs.first())) {
            a.glyphs.append(underscoreGlyph(a.glyphs.last(), *at));
            a.glyphs.append(b.glyphs);
            a.rect = a.rect.united(b.rect);
            raw.words.removeAt(w);
            --w;
        }
    }
}

// The engine sometimes reads a mark at the very end of a line that is not
// there (a quote before it, a comma or underscore after it). A glyph that
// is no letter or digit goes when it lies outside the ink, or where the
// line's first (last) ink is one broad glyph: a real quote, bracket or
// comma is a narrow stroke with a gap beside it.
void dropEdgeMarks(Raw& raw, const ToImage& toImage, const QRect& segment,
                   const std::vector<char>& ink)
{
    const auto isMark = [](const Glyph& g) {
        return !g.rect.isNull()
            && std::none_of(g.text.begin(), g.text.end(), [](QChar c) { return c.isLetterOrNumber(); });
    };
    const auto isStroke = [](const Glyph& g) {
        // One narrow stroke each; a double quote is two and may be as wide
        // as a letter.
        static const QString strokes = QStringLiteral("'`\u2018\u2019([{|)]},.;:");
        return g.text.size() == 1 && strokes.contains(g.text[0]);
    };
    const auto neighbourOf = [&](bool first) -> const Glyph* {
        const QList<Glyph>& glyphs = first ? raw.words.first().glyphs : raw.words.last().glyphs;
        if (glyphs.size() > 1)
            return first ? &glyphs[1] : &glyphs[glyphs.size() - 2];
        return nullptr;
    };
    // The typical step from glyph to glyph, and the width of the ink run at
    // each end.
    const double glyphWidth = gridOf(raw, toImage).step;
    const auto endRun = [&](bool first) {
        int width = 0;
        const int n = int(ink.size());
        for (int x = first ? 0 : n - 1; x >= 0 && x < n && ink[size_t(x)]; x += first ? 1 : -1)
            ++width;
        return double(width);
    };
    for (const bool first : {true, false}) {
        while (!raw.words.isEmpty()) {
            QList<Glyph>& glyphs = first ? raw.words.first().glyphs : raw.words.last().glyphs;
            if (glyphs.isEmpty()) {
                first ? raw.words.removeFirst() : raw.words.removeLast();
                continue;
            }
            const Glyph& edge = first ? glyphs.first() : glyphs.last();
            if (!isMark(edge))
                break;
            const Glyph* neighbour = neighbourOf(first);
            const QRectF placed = toImage(edge.rect);
            // Clearly in the margin: half a glyph beyond the ink.
            const double slack = 0.5 * glyphWidth;
            const bool outside = first ? placed.right() <= segment.left() - slack
                                       : placed.left() >= segment.right() + 1 + slack;
            const bool broadInk = isStroke(edge) && neighbour && neighbour->text.size() == 1
                && neighbour->text[0].isLetterOrNumber() && glyphWidth > 0 && endRun(first) > broadGlyph * glyphWidth;
            if (!outside && !broadInk)
                break;
            first ? glyphs.removeFirst() : glyphs.removeLast();
        }
    }
}

// The words of a read line placed on the image. Glyph boxes the engine
// misplaced are cut to a typical glyph's width. A line read alone
// (`alone`) is then set on its ink (`ink`: columns of `segment`):
// two words are two only where a blank wide enough for a space lies
// between them, each word spans the ink up to that blank, and every word
// gets the band's full height. Lines the engine laid out keep its boxes.
TextReader::Line placeLine(const Raw& raw, const ToImage& toImage,
                           const QRect& segment, const std::vector<char>& ink, bool alone, int lineHeight)
{
    // A line's box spans the height of the page's typical line, not only
    // the rows its own ink reaches (a line without descenders stops at the
    // baseline), with a little air above and below, as a reader frames it.
    const double air = lineAir * lineHeight;
    const QRectF lineBox(segment.left(), segment.top() - air, segment.width(),
                         std::max(segment.height(), lineHeight) + 2 * air);
    std::vector<double> widths;
    for (const Word& word : raw.words)
        for (const Glyph& g : word.glyphs)
            if (!g.rect.isNull())
                widths.push_back(g.rect.width());
    double typical = 0;
    if (!widths.empty()) {
        std::nth_element(widths.begin(), widths.begin() + widths.size() / 2, widths.end());
        typical = widths[widths.size() / 2];
    }
    struct Placed {
        QString text;
        QRectF rect;
    };
    QList<Placed> placed;
    for (const Word& word : raw.words) {
        QRectF box;
        for (const Glyph& glyph : word.glyphs) {
            if (glyph.rect.isNull())
                continue;
            QRectF g = glyph.rect;
            if (typical > 0 && g.width() > wideGlyph * typical)
                g.setWidth(typical);
            box = box.isNull() ? g : box.united(g);
        }
        if (box.isNull())
            box = word.rect;
        QRectF rect = toImage(box);
        const double right = segment.right() + 1;
        rect.setLeft(std::clamp<double>(rect.left(), segment.left(), right));
        rect.setRight(std::clamp<double>(rect.right(), rect.left(), right));
        placed.append(Placed{word.text, rect});
    }

    // The character width: the typical step from glyph to glyph, and
    // whether the line keeps to one grid (monospaced).
    const Grid grid = gridOf(raw, toImage);
    const bool monospaced = grid.monospaced;
    double charWidth = grid.step;
    if (charWidth <= 0) {
        double width = 0;
        qsizetype chars = 0;
        for (const Placed& p : placed) {
            width += p.rect.width();
            chars += p.text.size();
        }
        charWidth = chars > 0 ? width / double(chars) : 1;
    }

    // The widest blank run of the ink between x positions lo and hi.
    const auto widestBlank = [&](double lo, double hi) {
        const int from = std::clamp(int(std::floor(lo)) - segment.left(), 0, int(ink.size()));
        const int to = std::clamp(int(std::ceil(hi)) - segment.left(), 0, int(ink.size()));
        std::pair<int, int> best{0, 0};
        for (int x = from; x < to;) {
            if (ink[size_t(x)]) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < to && !ink[size_t(x)])
                ++x;
            if (x - start > best.second - best.first)
                best = {start, x};
        }
        return std::pair<double, double>(segment.left() + best.first, segment.left() + best.second);
    };
    // The width of the ink next to a blank, one glyph at most.
    const auto glyphInk = [&](double edge, int direction) {
        int x = int(std::lround(edge)) - segment.left() + (direction < 0 ? -1 : 0);
        int width = 0;
        while (x >= 0 && x < int(ink.size()) && ink[size_t(x)] && width < charWidth) {
            ++width;
            x += direction;
        }
        return double(width);
    };

    TextReader::Line line;
    // The mean of the glyphs' confidences: the engine's own line figure is
    // its least sure glyph, which a random key always drags down.
    line.confidence = raw.glyphCount > 0 ? float(raw.confidenceSum / raw.glyphCount / 100.0) : 0.0f;
    for (qsizetype i = 0; i < placed.size(); ++i) {
        const Placed& p = placed[i];
        const qsizetype length = p.text.size();
        QRectF rect = p.rect;
        if (alone) {
            rect.setTop(lineBox.top());
            rect.setBottom(lineBox.bottom());
            if (i == 0)
                rect.setLeft(segment.left());
            if (i + 1 == placed.size())
                rect.setRight(segment.right() + 1);
        }
        if (!line.words.isEmpty()) {
            TextReader::Word& previous = line.words.last();
            bool sameToken = false;
            if (alone) {
                const double near = std::min(previous.rect.right(), rect.left());
                const double far = std::max(previous.rect.right(), rect.left());
                const double lo = std::max(previous.rect.left(), near - charWidth);
                const double hi = std::min(rect.right(), far + charWidth);
                const auto [blankStart, blankEnd] = widestBlank(lo, hi);
                if (monospaced) {
                    // Glyphs sit in the middle of their cells: the centres of
                    // the two glyphs beside the blank are one cell apart
                    // within a token, two across a space.
                    const double centres = blankEnd - blankStart
                        + (glyphInk(blankStart, -1) + glyphInk(blankEnd, 1)) / 2;
                    sameToken = centres < monospacedCells * charWidth;
                } else {
                    sameToken = blankEnd - blankStart + inkSpread < joinGap * charWidth;
                }
                if (!sameToken) {
                    previous.rect.setRight(blankStart);
                    rect.setLeft(blankEnd);
                }
            } else {
                sameToken = rect.left() - previous.rect.right() < joinGap * charWidth;
            }
            if (sameToken) {
                line.text += p.text;
                previous.length += length;
                previous.rect = previous.rect.united(rect);
                continue;
            }
            line.text += u' ';
        }
        line.words.append(TextReader::Word{line.text.size(), length, rect});
        line.text += p.text;
    }
    for (const TextReader::Word& word : line.words)
        line.rect = line.rect.isNull() ? word.rect : line.rect.united(word.rect);
    return line;
}

// `b` continues `a` on the same band: appended with one blank.
void appendLine(TextReader::Line& a, TextReader::Line b)
{
    const qsizetype offset = a.text.size() + 1;
    const double weightA = double(a.text.size());
    const double weightB = double(b.text.size());
    a.confidence = float((a.confidence * weightA + b.confidence * weightB) / std::max(1.0, weightA + weightB));
    a.text += u' ';
    a.text += b.text;
    for (TextReader::Word& word : b.words) {
        word.start += offset;
        a.words.append(word);
    }
    a.rect = a.rect.united(b.rect);
}

} // namespace

bool edgeAt(const uchar* above, const uchar* row, const uchar* below, int x)
{
    if (!differs(row[x], row[x - 1]))
        return false;
    return !(still(row[x], above[x]) && still(row[x - 1], above[x - 1]) && still(row[x], below[x])
             && still(row[x - 1], below[x - 1]));
}

// Which columns of `rect` hold ink (flags indexed from rect.left()).
std::vector<char> inkColumns(const QImage& grey, const QRect& rect)
{
    const int h = grey.height();
    const auto rowAt = [&](int y) { return grey.constScanLine(std::clamp(y, 0, h - 1)); };
    std::vector<char> ink(size_t(rect.width()), 0);
    const int first = std::max(1, rect.left());
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        const uchar* above = rowAt(y - 1);
        const uchar* row = rowAt(y);
        const uchar* below = rowAt(y + 1);
        for (int x = first; x <= rect.right(); ++x) {
            const size_t i = size_t(x - rect.left());
            if (edgeAt(above, row, below, x)) {
                ink[i] = 1;
                if (i > 0)
                    ink[i - 1] = 1;
            }
            // Horizontal strokes ("____") change from row to row.
            if (y > rect.top() && differs(row[x], above[x]))
                ink[i] = 1;
        }
    }
    return ink;
}

TextReader::Line place(Raw raw, const ToImage& toImage, const QImage& grey, const QRect& segment, int background,
                       bool alone, int lineHeight)
{
    const std::vector<char> ink = inkColumns(grey, segment);
    if (alone) {
        dropEdgeMarks(raw, toImage, segment, ink);
        const auto underscore = [&](double x0, double x1) { return underscoreAt(grey, segment, background, x0, x1); };
        recoverUnderscores(raw, toImage, gridOf(raw, toImage), underscore);
    }
    for (Word& word : raw.words) {
        word.text.clear();
        for (const Glyph& glyph : word.glyphs)
            word.text += glyph.text;
    }
    raw.words.removeIf([](const Word& word) { return word.text.isEmpty(); });
    if (raw.words.isEmpty())
        return {};
    return placeLine(raw, toImage, segment, ink, alone, lineHeight);
}

void append(TextReader::Line& a, TextReader::Line b)
{
    appendLine(a, std::move(b));
}

} // namespace tolvan::TesseractLine
