#pragma once

#include "secrets/OCRLine.h"

#include <QImage>
#include <QList>
#include <QStringList>

namespace tolvan {

// Reads the text lines of an image, for the secret scan and the overlay's
// token estimate of a frozen screen. The application installs the one it
// has; without one nothing is read. Called off the main thread.
class TextRecognizer {
public:
    virtual ~TextRecognizer() = default;

    // The lines of the whole image, rectangles in its pixels (top-left origin).
    virtual QList<OCRLine> recognize(const QImage& image, const QStringList& languages) = 0;
    // The same over overlapping tiles, for images too large to read at once.
    virtual QList<OCRLine> readTiles(const QImage& image, const QStringList& languages) = 0;
};

} // namespace tolvan
