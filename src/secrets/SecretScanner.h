#pragma once

#include "secrets/OCRLine.h"
#include "secrets/SecretFinding.h"

#include <QList>
#include <QSize>
#include <QString>
#include <QStringView>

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

// Characters that end a value lengthened to the end of its word: whitespace
// and "'`,;)}]>/?&#\:<.
bool isWordDelimiter(QChar c);

} // namespace tolvan::SecretScanner
