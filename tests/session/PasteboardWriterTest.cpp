// The parts of the clipboard output that need no clipboard; the writes
// themselves are checked on a real X server in PasteboardWriterDesktopTest.
#include "session/ClipboardSummary.h"
#include "session/PasteboardWriter.h"

#include "ImageBytes.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace tolvan {
namespace {

QImage sample()
{
    QImage image(37, 21, QImage::Format_RGBA8888);
    image.fill(QColor(20, 120, 220));
    QPainter painter(&image);
    painter.fillRect(5, 3, 9, 7, QColor(250, 10, 10, 128));
    painter.end();
    return image;
}

using test::encoded;
using test::losslessWebP;

QImage decodedPng(const std::optional<QByteArray>& bytes)
{
    if (!bytes || !bytes->startsWith("\x89PNG"))
        return {};
    return QImage::fromData(*bytes, "PNG").convertToFormat(QImage::Format_RGBA8888);
}

TEST(PngRendition, DecodesWebPJpegAndPng)
{
    const QImage image = sample();
    EXPECT_EQ(decodedPng(PasteboardWriter::pngRendition(losslessWebP(image))), image);
    EXPECT_EQ(decodedPng(PasteboardWriter::pngRendition(encoded(image, "PNG"))), image);
    const QImage fromJpeg = decodedPng(PasteboardWriter::pngRendition(encoded(image, "JPEG")));
    EXPECT_EQ(fromJpeg.size(), image.size());
}

TEST(PngRendition, NothingForWhatDoesNotDecode)
{
    const QByteArray webp = losslessWebP(sample());
    for (const QByteArray& bytes : {QByteArray(), QByteArray("not an image"), webp.left(webp.size() / 2),
                                    QByteArray("RIFF\x10\0\0\0WEBPVP8 garbage", 24)})
        EXPECT_EQ(PasteboardWriter::pngRendition(bytes), std::nullopt) << bytes.size();
}

TEST(PasteboardWriterOffscreen, WritesWithoutADesktopAreHarmless)
{
    // The offscreen platform has no clipboard to own.
    PasteboardWriter::writeText(QStringLiteral("x"));
    EXPECT_FALSE(PasteboardWriter::holdsOwnWrite());
    EXPECT_FALSE(PasteboardWriter::replacePaths(QStringLiteral("/a"), QStringLiteral("/b")));
}

SessionStore::Saved saved(const QString& url, std::optional<qint64> area, std::optional<QString> note,
                          bool overview = false)
{
    SessionStore::Saved s;
    s.url = url;
    s.entry.area = area;
    s.entry.note = note;
    if (overview)
        s.entry.kind = QStringLiteral("overview");
    return s;
}

TEST(ClipboardSummary, ListsTheFilesWithTheirNotes)
{
    const QString dir = QStringLiteral("/home/u/my project/.screenshots/2025-01-01_1200/");
    const struct {
        QList<SessionStore::Saved> saved;
        QString text;
    } cases[] = {
        {{saved(dir + "01.webp", 1, "make it blue")},
         "Tolvan screenshot — read the image, then act on the note.\n"
         "Area 1: " + dir + "01.webp\nNote: make it blue"},
        {{saved(dir + "01.png", 1, std::nullopt, true), saved(dir + "02.webp", 1, "first"),
          saved(dir + "03.webp", 2, std::nullopt), saved(dir + "04.webp", 3, "third\nline two")},
         "Tolvan screenshots — read each image, then act on its note.\n"
         "Overview, areas framed and numbered: " + dir + "01.png\n"
         "Area 1: " + dir + "02.webp\nNote: first\n"
         "Area 2: " + dir + "03.webp\n"
         "Area 3: " + dir + "04.webp\nNote: third\nline two"},
        // One area and its overview is still one screenshot.
        {{saved(dir + "01.png", std::nullopt, std::nullopt, true), saved(dir + "02.webp", 1, "")},
         "Tolvan screenshot — read the image, then act on the note.\n"
         "Overview, areas framed and numbered: " + dir + "01.png\n"
         "Area 1: " + dir + "02.webp"},
        // Without an area number the bare path.
        {{saved(dir + "05.webp", std::nullopt, "n")},
         "Tolvan screenshot — read the image, then act on the note.\n" + dir + "05.webp\nNote: n"},
        {{}, "Tolvan screenshots — read each image, then act on its note."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClipboardSummary::text(c.saved), c.text);
}

} // namespace
} // namespace tolvan
