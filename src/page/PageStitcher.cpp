#include "page/PageStitcher.h"

#include "page/PageShift.h"

#include <QHash>

#include <algorithm>
#include <cstring>
#include <limits>

namespace tolvan {
namespace {

// Rows first ..< first + count of a frame as an image, the columns flagged
// in `paint` (when given) set to `colour`; a null image when it cannot be
// made. Rows that need no paint are not copied: the piece shares the
// frame's pixels and keeps them alive.
QImage makeImage(const PageStitcher::Frame& frame, int first, int count, const std::vector<quint8>* paint,
                 quint32 colour)
{
    const int width = frame.image.width();
    const quint32* rows = frame.pixels() + size_t(first) * size_t(width);
    bool paints = false;
    if (paint) {
        std::vector<int> columns;
        for (int c = 0; c < width; ++c)
            if ((*paint)[size_t(c)])
                columns.push_back(c);
        for (int y = 0; y < count && !paints; ++y)
            for (int c : columns)
                if (rows[size_t(y) * size_t(width) + size_t(c)] != colour) {
                    paints = true;
                    break;
                }
    }
    if (!paints) {
        auto* keep = new QImage(frame.image);
        return QImage(
            reinterpret_cast<const uchar*>(rows), width, count, qsizetype(width) * 4, QImage::Format_RGB32,
            [](void* info) { delete static_cast<QImage*>(info); }, keep);
    }
    QImage piece(width, count, QImage::Format_RGB32);
    if (piece.isNull())
        return piece;
    for (int y = 0; y < count; ++y) {
        quint32* out = reinterpret_cast<quint32*>(piece.scanLine(y));
        std::memcpy(out, rows + size_t(y) * size_t(width), size_t(width) * 4);
        for (int c = 0; c < width; ++c)
            if ((*paint)[size_t(c)])
                out[c] = colour;
    }
    return piece;
}

bool any(const std::vector<quint8>& flags)
{
    return std::any_of(flags.begin(), flags.end(), [](quint8 f) { return f != 0; });
}

} // namespace

PageStitcher::PageStitcher(int width, int height)
    : m_width(width)
    , m_height(height)
    , m_still(size_t(width), 0)
{
}

std::optional<PageStitcher> PageStitcher::make(int width, int height)
{
    if (width < 1 || height < 1)
        return std::nullopt;
    return PageStitcher(width, height);
}

std::optional<PageStitcher::Frame> PageStitcher::read(const QImage& image)
{
    if (image.isNull())
        return std::nullopt;
    Frame frame;
    // The grab's format is taken as it is; anything else is converted once.
    frame.image = image.format() == QImage::Format_RGB32 ? image : image.convertToFormat(QImage::Format_RGB32);
    // Rows are read as one run of words: a view into a wider image is
    // copied into rows of its own width.
    if (!frame.image.isNull() && frame.image.bytesPerLine() != qsizetype(frame.image.width()) * 4)
        frame.image = frame.image.copy();
    if (frame.image.isNull() || frame.image.bytesPerLine() != qsizetype(frame.image.width()) * 4)
        return std::nullopt;
    const int width = frame.image.width();
    const int height = frame.image.height();
    frame.rows.resize(height);
    frame.flat.resize(size_t(height));
    const quint32* pixels = frame.pixels();
    constexpr int lanes = 4;
    int y = 0;
    for (; y + lanes <= height; y += lanes) {
        const quint32* p[lanes];
        for (int l = 0; l < lanes; ++l)
            p[l] = pixels + size_t(y + l) * size_t(width);
        quint64 h[lanes];
        bool flat[lanes];
        PageShift::hashFour(p, size_t(width), h, flat);
        for (int l = 0; l < lanes; ++l) {
            frame.rows[y + l] = h[l];
            frame.flat[size_t(y + l)] = flat[l];
        }
    }
    for (; y < height; ++y) {
        const quint32* row = pixels + size_t(y) * size_t(width);
        quint64 h = hashBasis;
        quint32 differs = 0;
        for (int x = 0; x < width; ++x) {
            h = (h ^ row[x]) * hashPrime;
            differs |= row[x] ^ row[0];
        }
        frame.rows[y] = h;
        frame.flat[size_t(y)] = differs == 0;
    }
    return frame;
}

bool PageStitcher::nearlySame(const QList<quint64>& a, const QList<quint64>& b)
{
    const qsizetype n = std::min(a.size(), b.size());
    qsizetype differing = 0;
    for (qsizetype i = 0; i < n; ++i)
        differing += a[i] != b[i];
    return double(differing) < 0.015 * double(a.size());
}

int PageStitcher::cornerRows(const quint32* pixels, int width, int above)
{
    if (above < 4 || width < 1)
        return 0;
    const int band = above >= 384 ? 96 : above / 4;
    const quint32* reference = pixels + size_t(above - 1 - band) * size_t(width);
    int corners = 0;
    for (int i = 1; i <= band; ++i) {
        const quint32* row = pixels + size_t(above - i) * size_t(width);
        if (row[0] != reference[0] || row[width - 1] != reference[width - 1])
            corners = i;
    }
    return corners;
}

quint32 PageStitcher::dominant(const quint32* pixels, qsizetype count)
{
    QHash<quint32, qsizetype> seen;
    quint32 best = 0xFFFFFFFF;
    qsizetype most = 0;
    for (qsizetype i = 0; i < count; i += 97) {
        const qsizetype n = ++seen[pixels[i]];
        if (n > most) {
            most = n;
            best = pixels[i];
        }
    }
    return best;
}

PageStitcher::Added PageStitcher::add(const QImage& image)
{
    if (image.width() != m_width || image.height() != m_height)
        return {Added::Kind::lost};
    std::optional<Frame> read = PageStitcher::read(image);
    if (!read)
        return {Added::Kind::lost};
    Frame& frame = *read;
    if (!m_last) {
        m_background = dominant(frame.pixels(), qsizetype(m_width) * m_height);
        m_first = frame;
        m_last = std::move(frame);
        return {Added::Kind::first};
    }
    const Frame& last = *m_last;
    if (nearlySame(frame.rows, last.rows))
        return {Added::Kind::same};

    // The band that changed: unchanged rows at the top and the bottom are
    // fixed parts of the window, not page.
    int top = 0;
    while (top < m_height && frame.rows[top] == last.rows[top])
        ++top;
    int bottom = 0;
    while (bottom < m_height - top && frame.rows[m_height - 1 - bottom] == last.rows[m_height - 1 - bottom])
        ++bottom;
    const int end = m_height - bottom;
    const int bandRows = end - top;

    // Columns that did not change anywhere in the band.
    std::vector<quint8> still(size_t(m_width), 1);
    for (int y = top; y < end; ++y) {
        const quint32* __restrict now = frame.pixels() + size_t(y) * size_t(m_width);
        const quint32* __restrict before = last.pixels() + size_t(y) * size_t(m_width);
        quint8* __restrict flags = still.data();
        for (int c = 0; c < m_width; ++c)
            flags[c] &= quint8(now[c] == before[c]);
    }
    int moving = int(std::count(still.begin(), still.end(), quint8(0)));
    // A few moving columns are a caret or a spinner, not a scroll; a side
    // bar beside a narrow moving strip is more likely page than fixed.
    const bool wide = m_width >= 480;
    if (moving < (wide ? m_width / 30 : 16))
        return {Added::Kind::same};
    if ((wide || m_width >= 160) && moving < m_width / 10) {
        std::fill(still.begin(), still.end(), quint8(0));
        moving = m_width;
    }

    // The shift: whole rows of the moving columns, then 32 strips, then
    // zones of the strips. Cells are hashed over every row of a frame and
    // kept for the next step, which compares the same frame again.
    std::vector<Hashed> hashed;
    const auto cellsOf = [&](const Frame& f, bool isLast, const std::vector<quint8>& skip, int strips,
                             const PageShift::Groups& groups) {
        const Hashed* known = nullptr;
        if (isLast)
            for (const Hashed& h : m_hashed)
                if (h.strips == strips && h.skip == skip)
                    known = &h;
        Hashed made;
        if (!known) {
            PageShift::Cells all = PageShift::cells(f.pixels(), m_width, 0, m_height, groups);
            made = Hashed{skip, strips, std::move(all.hash), std::move(all.flat), all.groups};
            known = &made;
        }
        PageShift::Cells band;
        band.rows = bandRows;
        band.groups = known->groups;
        const size_t from = size_t(top) * size_t(known->groups);
        const size_t to = size_t(end) * size_t(known->groups);
        band.hash.assign(known->hash.begin() + qsizetype(from), known->hash.begin() + qsizetype(to));
        band.flat.assign(known->flat.begin() + qsizetype(from), known->flat.begin() + qsizetype(to));
        if (!isLast)
            hashed.push_back(std::move(made));
        return band;
    };

    std::optional<int> shift;
    PageShift::Cells prevWhole;
    PageShift::Cells curWhole;
    // Still columns of one colour from the top of the band to its end (a
    // margin, a plain side bar) make the same difference to every row of
    // both frames: rows then compare as their moving columns do, and the
    // row hashes stand for the cells, with no second pass over the pixels.
    std::vector<int> stillColumns;
    for (int c = 0; c < m_width; ++c)
        if (still[size_t(c)])
            stillColumns.push_back(c);
    bool plainStill = true;
    for (int y = top + 1; y < end && plainStill; ++y) {
        const quint32* row = last.pixels() + size_t(y) * size_t(m_width);
        const quint32* first = last.pixels() + size_t(top) * size_t(m_width);
        for (int c : stillColumns)
            if (row[c] != first[c]) {
                plainStill = false;
                break;
            }
    }
    int firstMoving = 0;
    while (firstMoving < m_width - 1 && still[size_t(firstMoving)])
        ++firstMoving;
    if (moving == m_width || plainStill) {
        const auto asCells = [&](const Frame& f) {
            PageShift::Cells c;
            c.rows = bandRows;
            c.groups = 1;
            c.hash.assign(f.rows.begin() + top, f.rows.begin() + end);
            c.flat.assign(f.flat.begin() + top, f.flat.begin() + end);
            if (moving == m_width)
                return c;
            // One colour across the moving columns, whatever the still ones
            // hold; a row that differs does so within a few pixels.
            for (int m = 0; m < bandRows; ++m) {
                if (c.flat[size_t(m)])
                    continue; // one colour across the row is one across its moving columns
                const quint32* row = f.pixels() + size_t(top + m) * size_t(m_width);
                const quint32 head = row[firstMoving];
                bool flat = true;
                for (int x = firstMoving; x < m_width && flat; ++x)
                    flat = still[size_t(x)] || row[x] == head;
                c.flat[size_t(m)] = flat;
            }
            return c;
        };
        prevWhole = asCells(last);
        curWhole = asCells(frame);
    } else {
        const PageShift::Groups whole = PageShift::groups(still, 1);
        prevWhole = cellsOf(last, true, still, 1, whole);
        curWhole = cellsOf(frame, false, still, 1, whole);
    }
    if (const std::optional<PageShift::Found> found = PageShift::shift(prevWhole, curWhole, 20, true))
        shift = found->d;
    if (!shift) {
        const PageShift::Groups strips = PageShift::groups(still, 32);
        const PageShift::Cells prev = cellsOf(last, true, still, 32, strips);
        const PageShift::Cells cur = cellsOf(frame, false, still, 32, strips);
        if (const std::optional<PageShift::Found> found = PageShift::shift(prev, cur, 40, false)) {
            shift = found->d;
            if (!found->bad.empty())
                PageShift::refineStill(still, {last.pixels(), frame.pixels(), m_width, top, end}, strips, prev, cur,
                                       *found);
        } else {
            shift = PageShift::localShift(prev, cur);
        }
    }
    if (!shift) {
        const double area = double(bandRows) * double(moving);
        if (area < 0.35 * double(m_width) * double(m_height))
            return {Added::Kind::same};
        return {Added::Kind::lost};
    }

    const PageShift::Pair pair{last.pixels(), frame.pixels(), m_width, top, end};
    PageShift::keepPageColumns(still, pair, *shift);
    PageShift::markScrollBars(still, pair, *shift);

    if (!m_started)
        m_corners = cornerRows(last.pixels(), m_width, end);
    // The rows of `last` above the cut are final. Those below it are left
    // for the next frame, which shows them again `shift` rows higher, but
    // only below its own unchanged top band: what would land under that
    // band (a sticky header), or above the frame's top, is taken from
    // `last` now. Left for later, those rows would be missing from the page
    // and the next piece would repeat the header in their place.
    const int cut = std::max({top + 1, end - m_corners, std::min(top + *shift, end)});
    if (!m_started) {
        m_started = true;
        const QImage piece = makeImage(last, 0, cut, nullptr, 0);
        if (piece.isNull())
            return {Added::Kind::lost};
        m_pieces.append(piece);
        m_filled = cut;
    } else {
        const int start = std::max(m_filled - m_offset, 0);
        if (start < cut) {
            const QImage piece = makeImage(last, start, cut - start, any(m_still) ? &m_still : nullptr, m_background);
            // A piece that cannot be made leaves a gap rather than stopping
            // the capture: the rows are simply not emitted.
            if (!piece.isNull()) {
                m_pieces.append(piece);
                m_filled = m_offset + cut;
            }
        }
    }

    m_still = std::move(still);
    m_hashed = std::move(hashed);
    m_bottomBand = bottom;
    m_offset += *shift;
    m_last = std::move(frame);
    return Added::moved(*shift);
}

std::optional<QImage> PageStitcher::image() const
{
    if (!m_first)
        return std::nullopt;
    if (!m_started)
        return m_first->image;
    const Frame& last = *m_last;
    // The rest of the last frame: the rows not emitted yet, painted like
    // every piece after the first, and the unchanged bottom band as it is.
    struct Rows {
        int first = 0;
        int end = 0;
        bool painted = false;
    };
    const int start = std::max(m_filled - m_offset, 0);
    const int middleEnd = m_height - m_bottomBand;
    const bool paint = any(m_still);
    QList<Rows> tail;
    if (start < middleEnd)
        tail = {{start, middleEnd, paint}, {middleEnd, m_height, false}};
    else
        tail = {{start, m_height, false}};

    qint64 total = 0;
    for (const QImage& piece : m_pieces)
        total += piece.height();
    for (const Rows& rows : tail)
        total += std::max(rows.end - rows.first, 0);
    if (total < 1 || total > std::numeric_limits<int>::max())
        return std::nullopt;
    QImage page(m_width, int(total), QImage::Format_RGB32);
    if (page.isNull())
        return std::nullopt;
    const size_t rowBytes = size_t(m_width) * 4;
    int y = 0;
    for (const QImage& piece : m_pieces) {
        std::memcpy(page.scanLine(y), piece.constBits(), rowBytes * size_t(piece.height()));
        y += piece.height();
    }
    for (const Rows& rows : tail)
        for (int r = rows.first; r < rows.end; ++r, ++y) {
            quint32* out = reinterpret_cast<quint32*>(page.scanLine(y));
            std::memcpy(out, last.pixels() + size_t(r) * size_t(m_width), rowBytes);
            if (rows.painted)
                for (int c = 0; c < m_width; ++c)
                    if (m_still[size_t(c)])
                        out[c] = m_background;
        }
    return page;
}

} // namespace tolvan
