// Cutting a grey screen into the pieces the engines read one by one:
// bands of ink rows, split into segments at wide blank stretches, and
// blocks of several lines cut into strips.
#include "platform/TesseractTextReader.h"

#include "platform/TesseractLine.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace tolvan {

namespace {

// Bands lower than this, or segments narrower, hold no readable text
// (separators, rules, specks).
constexpr int minBandHeight = 5;
constexpr int minSegmentWidth = 3;
// Inside a band, a blank stretch wider than this many band heights (about
// three characters) separates two segments: columns, panels, aligned values.
constexpr double segmentGap = 1.6;
// Runs of ink rows lower than this share of a typical band belong to the
// band next to them (underscores, dots, accents) or to none.
constexpr double attachedShare = 0.4;
// A band taller than this many typical bands, or than blockHeight pixels,
// holds several lines or a picture; the engine lays it out itself.
constexpr double blockBand = 1.7;
constexpr int blockHeight = 40;
// Blocks are read in strips of about this many typical lines, at least
// blockStrip pixels high; a block with more edges than this share of its
// pixels is a picture.
constexpr int blockStripLines = 12;
constexpr int blockStrip = 200;
constexpr double pictureShare = 0.6;

} // namespace

namespace {

// A block goes in as strips of a few dozen lines, cut where the rows hold
// the least ink, so that several engines share it; a block that is ink
// nearly everywhere is a picture (noise, a photograph's texture), where no
// text can be read, and is left out.
void appendBlock(QList<TesseractTextReader::Segment>& segments, const QImage& grey, const QRect& rect, int band,
                 int typical)
{
    const int h = grey.height();
    const auto rowAt = [&](int y) { return grey.constScanLine(std::clamp(y, 0, h - 1)); };
    std::vector<int> edges(size_t(rect.height()), 0);
    qint64 all = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        const uchar* above = rowAt(y - 1);
        const uchar* row = rowAt(y);
        const uchar* below = rowAt(y + 1);
        int count = 0;
        for (int x = std::max(1, rect.left()); x <= rect.right(); ++x)
            count += TesseractLine::edgeAt(above, row, below, x);
        edges[size_t(y - rect.top())] = count;
        all += count;
    }
    if (double(all) > pictureShare * double(rect.width()) * double(rect.height()))
        return;
    const int strip = std::max(blockStrip, blockStripLines * typical);
    int top = 0;
    while (top < rect.height()) {
        int bottom = rect.height();
        if (rect.height() - top > strip + strip / 2) {
            // The emptiest row near the strip's end.
            const int from = top + strip - strip / 4;
            const int to = top + strip + strip / 4;
            bottom = from;
            for (int y = from; y < to; ++y)
                if (edges[size_t(y)] < edges[size_t(bottom)])
                    bottom = y;
        }
        segments.append(
            TesseractTextReader::Segment{QRect(rect.left(), rect.top() + top, rect.width(), bottom - top), band, true});
        top = bottom;
    }
}

} // namespace

QList<TesseractTextReader::Segment> TesseractTextReader::inkSegments(const QImage& grey)
{
    QList<Segment> segments;
    if (grey.isNull() || grey.format() != QImage::Format_Grayscale8 || grey.width() < 2)
        return segments;
    const int w = grey.width();
    const int h = grey.height();
    const auto rowAt = [&](int y) { return grey.constScanLine(std::clamp(y, 0, h - 1)); };

    std::vector<char> inkRow(size_t(h), 0);
    for (int y = 0; y < h; ++y) {
        const uchar* above = rowAt(y - 1);
        const uchar* row = rowAt(y);
        const uchar* below = rowAt(y + 1);
        for (int x = 1; x < w; ++x)
            if (TesseractLine::edgeAt(above, row, below, x)) {
                inkRow[size_t(y)] = 1;
                break;
            }
    }
    struct Band {
        int top;
        int bottom;
    };
    std::vector<Band> runs;
    for (int y = 0; y < h;) {
        if (!inkRow[size_t(y)]) {
            ++y;
            continue;
        }
        const int top = y;
        while (y < h && inkRow[size_t(y)])
            ++y;
        runs.push_back({top, y});
    }
    // The typical line, from runs of a line's height where there are any:
    // blocks and pictures say nothing about it.
    std::vector<int> heights;
    for (const Band& run : runs)
        if (run.bottom - run.top >= minBandHeight && run.bottom - run.top <= blockHeight)
            heights.push_back(run.bottom - run.top);
    if (heights.empty())
        for (const Band& run : runs)
            if (run.bottom - run.top >= minBandHeight)
                heights.push_back(run.bottom - run.top);
    if (heights.empty())
        return segments;
    std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
    const int typical = heights[heights.size() / 2];
    // A thin run close to a band is part of its line: the underscores below
    // it, or the dots and accents above. Alone it is a rule or a speck.
    const int thin = std::max(minBandHeight, int(attachedShare * typical));
    const int reach = std::max(2, typical / 4);
    const auto isThin = [&](const Band& run) { return run.bottom - run.top < thin; };
    std::vector<Band> bands;
    for (size_t i = 0; i < runs.size(); ++i) {
        const Band run = runs[i];
        if (!isThin(run)) {
            bands.push_back(run);
            continue;
        }
        const int above = bands.empty() ? INT_MAX : run.top - bands.back().bottom;
        int below = INT_MAX;
        size_t next = i + 1;
        while (next < runs.size() && isThin(runs[next]))
            ++next;
        if (next < runs.size())
            below = runs[next].top - run.bottom;
        if (above <= reach && above <= below)
            bands.back().bottom = run.bottom;
        else if (below <= reach)
            runs[next].top = run.top;
    }
    if (bands.empty())
        return segments;

    for (size_t b = 0; b < bands.size(); ++b) {
        const Band band = bands[b];
        const int height = band.bottom - band.top;
        const std::vector<char> inkColumn = TesseractLine::inkColumns(grey, QRect(0, band.top, w, height));
        const bool block = height > blockHeight || (bands.size() >= 3 && height > blockBand * typical);
        const int gap = std::max(4, int(segmentGap * height + 0.5));
        int start = -1;
        int last = -1;
        auto close = [&] {
            if (start < 0 || last + 1 - start < minSegmentWidth)
                return;
            const QRect rect(start, band.top, last + 1 - start, height);
            if (block)
                appendBlock(segments, grey, rect, int(b), typical);
            else
                segments.append(Segment{rect, int(b), false});
        };
        for (int x = 0; x < w; ++x) {
            if (!inkColumn[size_t(x)])
                continue;
            if (start >= 0 && x - last - 1 > gap) {
                close();
                start = -1;
            }
            if (start < 0)
                start = x;
            last = x;
        }
        close();
    }
    return segments;
}

} // namespace tolvan
