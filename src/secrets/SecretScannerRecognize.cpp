// Reading the text of an image: the platform's recognizer turned into
// OCRLine records, large images in overlapping tiles.
#include "secrets/SecretScanner.h"


#include <algorithm>
#include <memory>

namespace tolvan::SecretScanner {

namespace {

// Returns the first code in `languages` that TextReader::languageFor maps to a non-empty engine
// language; an empty result makes recognize() report `unavailable` without calling the reader.
QString engineLanguage(const QStringList& languages)
{
    for (const QString& code : languages)
        if (const QString language = TextReader::languageFor(code); !language.isEmpty())
            return language;
    return {};
}

// Start offsets of tiles along one side, `step` apart, with the last tile placed flush with the
// far edge. For length 8000 and step 3500 the loop adds 3500 (3500 + 3500 + 3900 is not below
// 8000, so it stops there) and then 8000 - 3900 = 4100, giving {0, 3500, 4100}; the last start
// always lies past the previous one, so no start repeats.
QList<int> starts(int length, int step)
{
    if (length <= tileSize)
        return {0};
    QList<int> result{0};
    int top = 0;
    while (top + step + tileSize < length) {
        top += step;
        result.append(top);
    }
    result.append(length - tileSize);
    return result;
}

// Two boxes count as the same text when their intersection covers at least mergeOverlap of the
// smaller box's area; boxes that do not intersect never count.
bool overlaps(const QRectF& a, const QRectF& b)
{
    const QRectF common = a.intersected(b);
    if (common.isEmpty())
        return false;
    const double smaller = std::min(a.width() * a.height(), b.width() * b.height());
    return common.width() * common.height() >= mergeOverlap * smaller;
}

} // namespace

// Each range is a maximal run of non-space characters, so an empty or all-blank text yields no
// ranges.
QList<TextRange> words(QStringView text)
{
    QList<TextRange> out;
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i].isSpace()) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < text.size() && !text[i].isSpace())
            ++i;
        out.append({start, i - start});
    }
    return out;
}

// Text words are matched to recognizer words by exact start and length; words with no match or no
// usable box are skipped. Example: a 10-character word 100 pixels wide at x = 0 gives c = 10, and
// the range 4..6 gives a = 4 and e = 7, so left = 40 - 20 = 20 and right = 70 + 10 = 80.
std::optional<QRectF> wordAwareBox(TextRange range, const QString& text, const QList<TextReader::Word>& words)
{
    if (text.isEmpty() || range.length <= 0)
        return std::nullopt;
    std::optional<QRectF> box;
    for (const TextRange& found : SecretScanner::words(text)) {
        const qsizetype start = found.start;
        const qsizetype end = found.end();
        if (!(start < range.end() && range.start < end))
            continue;
        const auto word = std::find_if(words.begin(), words.end(), [&](const TextReader::Word& w) {
            return w.start == start && w.length == end - start;
        });
        if (word == words.end() || word->rect.isNull() || word->rect.width() <= 0)
            continue;
        const QRectF r = word->rect;
        const double g = double(end - start);
        const double c = g > 1 ? r.width() / g : r.width();
        const double a = double(std::max<qsizetype>(0, range.start - start));
        const double e = double(std::min(end, range.end()) - start);
        const double left = a == 0 ? r.left() : std::max(r.left(), r.left() + r.width() * a / g - 2 * c);
        const double right = e >= g ? r.right() : std::min(r.right(), r.left() + r.width() * e / g + c);
        const double width = right - left > 1 ? right - left : 1;
        const QRectF piece(left, r.top(), width, r.height());
        box = box ? box->united(piece) : piece;
    }
    return box;
}

// The word list is moved into a shared pointer and captured by the `box` closure together with a
// copy of the text, so copies of an OCRLine share the word boxes instead of copying them.
QList<OCRLine> ocrLines(QList<TextReader::Line> read)
{
    QList<OCRLine> lines;
    lines.reserve(read.size());
    for (TextReader::Line& found : read) {
        OCRLine line;
        line.raw = found.text;
        line.rect = found.rect;
        line.confidence = found.confidence;
        // Shared by every copy of the line, never changed after this.
        auto words = std::make_shared<const QList<TextReader::Word>>(std::move(found.words));
        line.box = [text = found.text, words](qsizetype start, qsizetype length) {
            return wordAwareBox({start, length}, text, *words);
        };
        lines.append(std::move(line));
    }
    return lines;
}

Reading recognize(const QImage& image, const QStringList& languages, TextReader& reader, ReadFocus* focus)
{
    const QString language = engineLanguage(languages);
    if (language.isEmpty())
        return std::unexpected(ReadFailure::unavailable);
    auto read = reader.read(image, language, focus);
    if (!read)
        return std::unexpected(read.error());
    return ocrLines(std::move(*read));
}

// Tiles are clamped to the image when it is smaller than tileSize; a non-positive size gives no
// tiles.
QList<QRect> tiles(QSize size)
{
    QList<QRect> result;
    if (size.width() <= 0 || size.height() <= 0)
        return result;
    const QSize tile(std::min(size.width(), tileSize), std::min(size.height(), tileSize));
    for (int top : starts(size.height(), tileRowStep))
        for (int left : starts(size.width(), tileColumnStep))
            result.append(QRect(QPoint(left, top), tile));
    return result;
}

// The stable sort keeps lines of equal confidence in their read order. Cut fragments are checked
// only against kept whole lines, so two overlapping fragments can both stay.
QList<OCRLine> mergeTileLines(const QList<OCRLine>& lines)
{
    QList<OCRLine> whole;
    QList<OCRLine> cut;
    for (const OCRLine& line : lines)
        (line.cut ? cut : whole).append(line);
    std::stable_sort(whole.begin(), whole.end(),
                     [](const OCRLine& a, const OCRLine& b) { return a.confidence > b.confidence; });
    QList<OCRLine> kept;
    for (const OCRLine& line : whole)
        if (std::none_of(kept.begin(), kept.end(), [&](const OCRLine& k) { return overlaps(k.rect, line.rect); }))
            kept.append(line);
    const qsizetype wholeKept = kept.size();
    for (const OCRLine& line : cut)
        if (std::none_of(kept.begin(), kept.begin() + wholeKept,
                         [&](const OCRLine& k) { return overlaps(k.rect, line.rect); }))
            kept.append(line);
    return kept;
}

Reading readTiles(const QImage& image, const QStringList& languages, TextReader& reader)
{
    if (image.isNull())
        return std::unexpected(ReadFailure::readFailed);
    const double w = image.width();
    const double h = image.height();
    QList<OCRLine> all;
    for (const QRect& tile : tiles(image.size())) {
        const QImage crop = image.copy(tile);
        if (crop.isNull())
            return std::unexpected(ReadFailure::readFailed);
        // The first tile that fails ends the whole read with that tile's failure.
        auto read = recognize(crop, languages, reader);
        if (!read)
            return read;
        const QRectF t(tile);
        for (const OCRLine& found : *read) {
            OCRLine line = found.shifted(t.topLeft());
            const QRectF r = line.rect;
            // A line is marked cut only near tile edges inside the image; a line touching the
            // image's own border is a whole line.
            line.cut = (t.left() > 0 && r.left() <= t.left() + tileEdgeBand)
                || (t.left() + t.width() < w && r.right() >= t.left() + t.width() - tileEdgeBand)
                || (t.top() > 0 && r.top() <= t.top() + tileEdgeBand)
                || (t.top() + t.height() < h && r.bottom() >= t.top() + t.height() - tileEdgeBand);
            all.append(std::move(line));
        }
    }
    // Lines from every tile are merged once, after all tiles have been read.
    return mergeTileLines(all);
}

} // namespace tolvan::SecretScanner
