#pragma once

#include "platform/ReadFocus.h"
#include "secrets/SecretScanner.h"

#include <QImage>
#include <QStringList>

#include <algorithm>

namespace tolvan {

// Reads the text lines of an image, for the secret scan and the overlay's
// token estimate of a frozen screen. The application installs the one it
// has; without one nothing is read. Called off the main thread.
//
// A failure (the recognizer cannot start, or could not read this image) is
// not an image without text: a screen that was not read was not checked.
class TextRecognizer {
public:
    virtual ~TextRecognizer() = default;

    // The lines of the whole image, rectangles in its pixels (top-left origin).
    virtual SecretScanner::Reading recognize(const QImage& image, const QStringList& languages) = 0;
    // The same over overlapping tiles, for images too large to read at once.
    virtual SecretScanner::Reading readTiles(const QImage& image, const QStringList& languages) = 0;
    // Gives back what is kept for the next read when the program idles.
    virtual void releaseIdle() {}

    // The image read whole, or in tiles where its longer side exceeds
    // wholeImageLimit pixels.
    SecretScanner::Reading read(const QImage& image, const QStringList& languages)
    {
        return std::max(image.width(), image.height()) <= wholeImageLimit ? recognize(image, languages)
                                                                           : readTiles(image, languages);
    }

    // The same, steered by `focus` while it runs (ReadFocus) where the
    // recognizer can; this one cannot, and reads as read() does.
    virtual SecretScanner::Reading readFocused(const QImage& image, const QStringList& languages, ReadFocus& focus)
    {
        (void)focus;
        return read(image, languages);
    }

    static constexpr int wholeImageLimit = 4096;
};

} // namespace tolvan
