#pragma once

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

#include <expected>

namespace tolvan {

class ReadFocus;

// The machine's text recognizer: reads the lines of an image with a word box
// for each word. Any thread, any number of reads at once; a read blocks its
// caller until done.
class TextReader {
public:
    // One word of a line: its UTF-16 range in the line's text and its
    // rectangle in pixels of the image read (origin top left).
    struct Word {
        qsizetype start = 0;
        qsizetype length = 0;
        QRectF rect;
    };
    struct Line {
        // The words joined by one space.
        QString text;
        QRectF rect;
        // 0 to 1.
        float confidence = 0;
        QList<Word> words;
    };
    enum class Failure {
        // The engine cannot start: no data for the language, or it refused.
        unavailable,
        // The engine ran but could not read this image.
        readFailed,
        // The read was left before its end because nothing wanted the rest
        // (ReadFocus), or the reader was closed as the program ends: the
        // engine is sound, the image only partly read.
        stopped,
    };

    virtual ~TextReader() = default;

    // The lines of `image` in reading order. `language` is an engine
    // language ("eng"); see languageFor(). `focus`, when given, steers the
    // read under way (ReadFocus); a reader may ignore it.
    virtual std::expected<QList<Line>, Failure> read(const QImage& image, const QString& language,
                                                     ReadFocus* focus = nullptr) = 0;
    // Ends the engines for the rest of the process, at its end: each one as
    // soon as no read holds it (a read under way stops early), and every
    // read from then on fails as stopped, never as unavailable: the engine
    // was there, only nothing wants its reading any more.
    virtual void close() = 0;
    // Whether an engine is still starting after close(). Nothing can cut a
    // start short, and the engine library's statics must not go while one
    // runs: the program then ends without waiting for it, or for them.
    virtual bool starting() const { return false; }
    // Gives back what is kept for the next read (engines, their models) when
    // the program idles; the next read makes it again. A read under way
    // keeps what it holds until it ends.
    virtual void releaseIdle() {}

    // The engine's language for a BCP 47 code ("en-US" → "eng"); empty when
    // it has none.
    static QString languageFor(const QString& code);
};

} // namespace tolvan
