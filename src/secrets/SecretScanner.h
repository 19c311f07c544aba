#pragma once

#include "secrets/OCRLine.h"
#include "secrets/SecretFinding.h"
#include "platform/TextReader.h"

#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <expected>
#include <optional>

// Finds secrets in recognized text: hits() in one line, findings() on a whole
// image (hits placed as rectangles, values wrapped over lines joined, private
// key blocks found). Stateless; any number of scans may run at once.
namespace tolvan::SecretScanner {

// A range of UTF-16 positions.
struct TextRange {
    qsizetype start = 0;
    qsizetype length = 0;

    qsizetype end() const { return start + length; }
    friend bool operator==(const TextRange&, const TextRange&) = default;
};

struct Hit {
    TextRange range;
    QString label;
    SecretFinding::Kind kind = SecretFinding::Kind::token;
    // The stronger hit wins where hits overlap: 3 for a vendor's format, 2
    // for a value known by its context, 1 for a loose random-looking token.
    int priority = 0;

    friend bool operator==(const Hit&, const Hit&) = default;
};

// Lines outside these lengths are not scanned; from longLine on, only the
// strong rules (priority above 2) and loose tokens run.
constexpr qsizetype minLineLength = 4;
constexpr qsizetype maxLineLength = 2000;
constexpr qsizetype longLine = 601;

// The merged hits of one line (OCRLine::raw), ordered by position.
QList<Hit> hits(QStringView text);

// The secrets on an image of `imageSize` pixels whose text is `lines`, each
// with the widened rectangle to paint over; largest rectangle first.
QList<SecretFinding> findings(const QList<OCRLine>& lines, QSize imageSize);
// Whether a line may belong to a private-key block: its begin or end
// marker, or a long line of Base64 as its body lines are. A block is
// followed through lines anywhere across the image, so findings near a
// part of it need all of them.
bool mayBeKeyBlockLine(const OCRLine& line);

// --- Text recognition. Each call blocks until the recognizer is done; call
// from a background thread.

// Why a read gave no lines: the recognizer cannot start, or it failed on
// this image. Either way the image was not read, which is not the same as
// an image without text.
using ReadFailure = TextReader::Failure;
using Reading = std::expected<QList<OCRLine>, ReadFailure>;

// Callers read images whole below this longer side, in tiles from it on.
constexpr int tilingThreshold = 4097;
constexpr int tileSize = 3900;
constexpr int tileRowStep = 3500;
constexpr int tileColumnStep = 2200;
constexpr int tileEdgeBand = 6;
constexpr double mergeOverlap = 0.5;

// The lines of a whole image in the recognizer's order, read by `reader`.
// `languages` are BCP 47 codes ("en-US"); the first one the recognizer
// knows is read.
// `focus`, when given, steers the read under way (ReadFocus); its lines
// become OCRLine records through ocrLines().
Reading recognize(const QImage& image, const QStringList& languages, TextReader& reader,
                  ReadFocus* focus = nullptr);
// The recognizer's lines as OCRLine records, each placing ranges of its
// text by its word boxes.
QList<OCRLine> ocrLines(QList<TextReader::Line> lines);
// The same for images of any size, read in overlapping tiles whose lines
// are merged in whole-image coordinates. Any tile not read fails the whole.
Reading readTiles(const QImage& image, const QStringList& languages, TextReader& reader);

// The tiles of an image of `size` pixels, row by row.
QList<QRect> tiles(QSize size);
// Whole lines by confidence where they do not repeat each other, then the
// fragments at tile edges (`cut`) that no whole line covers.
QList<OCRLine> mergeTileLines(const QList<OCRLine>& lines);
// The rectangle of `range` of a line's `text` from its word boxes: a range
// inside a word is widened by two character widths before and one after,
// within the word; several words give the union. Nothing for an empty
// range, an empty line or words without boxes.
std::optional<QRectF> wordAwareBox(TextRange range, const QString& text, const QList<TextReader::Word>& words);

// The words of `text` as the recognizer separates them: the runs between
// whitespace, in order.
QList<TextRange> words(QStringView text);

// A line's text as the rules read it: look-alikes mapped to ASCII
// (OCRNormalizer), and inside tokens an "@" read for a "0" and a closing
// bracket read for a "J" put back. The length stays.
QString scannedText(QStringView raw);

// Whether a blank-free piece read after a blank may be the rest of a token
// that recognition broke there rather than a word of its own: four or more
// letters, digits and "_+/-." with up to two "=" of padding at its end,
// holding a digit and a letter, and either both cases or (Base32,
// upper-case hex) eight or more units in capitals. "Lqt8ucKm5",
// "H6rx4Elmn8ZGd+7W==" are; "built", "v2", "eu-west-1", "1.2.3" and
// "user=Bob42" are not.
bool isTokenPiece(QStringView piece);

// Characters that end a value lengthened to the end of its word: whitespace
// and "'`,;)}]>/?&#\:<.
bool isWordDelimiter(QChar c);

} // namespace tolvan::SecretScanner
