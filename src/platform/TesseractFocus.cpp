// Which segments the lines near chosen rectangles depend on, and how the
// lines of read segments are put together, for the Tesseract reader.
#include "platform/TesseractTextReader.h"

#include "platform/TesseractLine.h"

#include <algorithm>

namespace tolvan {

namespace {

// Segments of one band closer than this many character widths are one line
// ("password:        hunter2").
constexpr double joinSegments = 6;

// How far a line read from a segment may reach past the segment's rectangle:
// the blank margin it is read with, and a pixel more.
int spill(const QRect& segment)
{
    return std::max(2, int(0.3 * segment.height() + 0.5)) + 2;
}

// A line of the joined result and where it came from.
struct Joined {
    TextReader::Line line;
    qsizetype firstSegment = 0;
    qsizetype lastSegment = 0;
    double firstWidth = 0; // of its first part, before anything joined it
    qsizetype firstLength = 0;
    bool joinable = false; // read as one line, not laid out as a block
};

QList<Joined> join(const QList<TesseractTextReader::Segment>& segments,
                   const std::vector<const QList<TextReader::Line>*>& read, const std::vector<char>& include)
{
    QList<Joined> lines;
    int lastBand = -1;
    bool lastJoinable = false;
    for (qsizetype s = 0; s < segments.size(); ++s) {
        const TesseractTextReader::Segment& segment = segments[s];
        if (!include[size_t(s)] || !read[size_t(s)]) {
            // A segment left out may hold a line: nothing joins across it.
            lastJoinable = false;
            continue;
        }
        for (const TextReader::Line& found : *read[size_t(s)]) {
            if (lastJoinable && !segment.block && segment.band == lastBand && !lines.isEmpty()) {
                TextReader::Line& previous = lines.last().line;
                const double charWidth = (previous.rect.width() + found.rect.width())
                    / double(std::max<qsizetype>(1, previous.text.size() + found.text.size()));
                if (found.rect.left() - previous.rect.right() < joinSegments * charWidth) {
                    TesseractLine::append(previous, found);
                    lines.last().lastSegment = s;
                    continue;
                }
            }
            lines.append(Joined{found, s, s, found.rect.width(), found.text.size(), !segment.block});
            lastBand = segment.band;
            lastJoinable = !segment.block;
        }
    }
    return lines;
}

} // namespace

QList<TextReader::Line> TesseractTextReader::joinedLines(const QList<Segment>& segments,
                                                         const std::vector<const QList<Line>*>& read,
                                                         const std::vector<char>& include)
{
    QList<Line> lines;
    for (Joined& joined : join(segments, read, include))
        lines.append(std::move(joined.line));
    return lines;
}

std::vector<char> TesseractTextReader::focusSegments(const QList<Segment>& segments,
                                                     const std::vector<const QList<Line>*>& read,
                                                     const QList<QRect>& rects, const ReadFocus::Reach& reach,
                                                     int lineHeight, bool& complete)
{
    const size_t n = size_t(segments.size());
    std::vector<char> need(n, 0);
    complete = false;
    const double h = lineHeight > 0 ? lineHeight : 16;
    // The parts of the image whose lines matter. The sides grow with the
    // lines found in them: a long line met at its end matters whole, and so
    // do the lines near its start.
    struct Region {
        double left, right, top, bottom;
    };
    std::vector<Region> regions;
    const double sides = reach.sides * h + reach.pixels;
    for (const QRect& r : rects)
        regions.push_back({r.left() - sides, r.right() + 1 + sides, r.top() - reach.above * h - reach.pixels,
                           r.bottom() + 1 + reach.below * h + reach.pixels});
    const auto meets = [](const Region& g, double left, double top, double right, double bottom) {
        return left < g.right && right > g.left && top < g.bottom && bottom > g.top;
    };

    for (;;) {
        bool changed = false;
        for (Region& g : regions)
            for (size_t s = 0; s < n; ++s) {
                if (!need[s] || !read[s])
                    continue;
                for (const Line& line : *read[s]) {
                    const QRectF& r = line.rect;
                    if (!meets(g, r.left(), r.top(), r.right(), r.bottom()))
                        continue;
                    g.left = std::min(g.left, r.left() - sides);
                    g.right = std::max(g.right, r.right() + sides);
                }
            }
        for (size_t s = 0; s < n; ++s) {
            if (need[s])
                continue;
            const QRect& r = segments[qsizetype(s)].rect;
            const int m = spill(r);
            for (const Region& g : regions)
                if (meets(g, r.left() - m, r.top() - m, r.right() + 1 + m, r.bottom() + 1 + m)) {
                    need[s] = 1;
                    changed = true;
                    break;
                }
        }
        if (changed)
            continue;
        for (size_t s = 0; s < n; ++s)
            if (need[s] && !read[s])
                return need; // read those first
        changed = false;

        // Joins: a line near the rectangles must not be joined, in a whole
        // reading, with one left out here. Each test is an upper bound on
        // the join's reach, the line left out being at least one character
        // no wider than its segment.
        const QList<Joined> joined = join(segments, read, need);
        for (qsizetype a = 0; a < joined.size(); ++a) {
            const Joined& line = joined[a];
            if (!line.joinable)
                continue;
            const int band = segments[line.firstSegment].band;
            double widthBefore = 0; // every segment of the band before the line, with its spill
            for (qsizetype s = 0; s < line.firstSegment; ++s)
                if (segments[s].band == band && !segments[s].block)
                    widthBefore += segments[s].rect.width() + 2 * spill(segments[s].rect);
            for (qsizetype s = 0; s < segments.size(); ++s) {
                const Segment& other = segments[s];
                if (need[size_t(s)] || other.band != band || other.block)
                    continue;
                const QRect& r = other.rect;
                const int m = spill(r);
                bool may = false;
                if (s > line.lastSegment) {
                    const double gap = (r.left() - m) - line.line.rect.right();
                    const double charWidth = (line.line.rect.width() + r.width() + 2 * m)
                        / double(line.line.text.size() + 1);
                    may = gap < joinSegments * charWidth;
                } else if (s < line.firstSegment) {
                    const double gap = line.line.rect.left() - (r.right() + 1 + m);
                    const double charWidth = (widthBefore + line.firstWidth) / double(1 + line.firstLength);
                    may = gap < joinSegments * charWidth;
                }
                if (may) {
                    need[size_t(s)] = 1;
                    changed = true;
                }
            }
            // The next line on the band, parted from this one only by
            // segments left out that may be blank.
            if (a + 1 < joined.size()) {
                const Joined& next = joined[a + 1];
                if (next.joinable && segments[next.firstSegment].band == band
                    && next.firstSegment > line.lastSegment + 1) {
                    const double charWidth = (line.line.rect.width() + next.firstWidth)
                        / double(std::max<qsizetype>(1, line.line.text.size() + next.firstLength));
                    if (next.line.rect.left() - line.line.rect.right() < joinSegments * charWidth)
                        for (qsizetype s = line.lastSegment + 1; s < next.firstSegment; ++s)
                            if (!need[size_t(s)]) {
                                need[size_t(s)] = 1;
                                changed = true;
                            }
                }
            }
        }
        if (!changed) {
            complete = true;
            return need;
        }
    }
}

} // namespace tolvan
