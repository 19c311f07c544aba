// The clipboard output on a real X server: what this program offers is read
// back with xclip, another X client, while the test's event loop serves the
// requests; another program's copy is xclip taking the clipboard.
#include "session/PasteboardWriter.h"

#include "support/ForeignClipboard.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"

#include "ImageBytes.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

namespace tolvan {
namespace {

namespace PW = PasteboardWriter;
using test::encoded;
using test::losslessWebP;
using test::waitUntil;

// Runs xclip to its end while this program's event loop answers it.
QByteArray xclip(const QStringList& arguments, const QByteArray& input = {})
{
    QProcess process;
    process.start(QStringLiteral("xclip"), arguments);
    EXPECT_TRUE(process.waitForStarted(5000));
    if (!input.isNull()) {
        process.write(input);
        process.closeWriteChannel();
    }
    EXPECT_TRUE(waitUntil([&] { return process.state() == QProcess::NotRunning; }, 10000))
        << arguments.join(' ').toStdString();
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
    }
    return process.readAllStandardOutput();
}

QByteArray read(const QString& target)
{
    return xclip({"-o", "-selection", "clipboard", "-t", target});
}

QStringList targets()
{
    return QString::fromUtf8(read(QStringLiteral("TARGETS"))).split(u'\n', Qt::SkipEmptyParts);
}

QImage sample()
{
    QImage image(40, 30, QImage::Format_RGBA8888);
    image.fill(QColor(30, 90, 200));
    QPainter painter(&image);
    painter.fillRect(4, 4, 12, 8, QColor(240, 200, 20));
    painter.end();
    return image;
}

class PasteboardWriterDesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::inDesktopSession())
            GTEST_SKIP() << "runs inside tests/support/desktop-session";
    }

    // Every item carries the hint that keeps it out of clipboard managers'
    // history, and no marker of another platform.
    void expectMarkers()
    {
        const QStringList offered = targets();
        EXPECT_TRUE(offered.contains("x-kde-passwordManagerHint")) << offered.join(' ').toStdString();
        EXPECT_EQ(read(QStringLiteral("x-kde-passwordManagerHint")), QByteArray("secret"));
        EXPECT_TRUE(offered.filter("nspasteboard", Qt::CaseInsensitive).isEmpty()) << offered.join(' ').toStdString();
    }

    test::ForeignClipboard foreign;
};

TEST_F(PasteboardWriterDesktopTest, OwnWriteIsFollowedAcrossWrites)
{
    // Nothing counts as ours before the first own write.
    EXPECT_FALSE(PW::holdsOwnWrite());
    EXPECT_FALSE(PW::replacePaths("/a", "/b"));

    PW::writeText(QStringLiteral("first"));
    EXPECT_TRUE(PW::holdsOwnWrite());
    PW::writePrivate(QStringLiteral("a note typed without a shot"));
    EXPECT_FALSE(PW::holdsOwnWrite());
    EXPECT_FALSE(PW::replacePaths("/a", "/b"));
    EXPECT_EQ(read("UTF8_STRING"), QByteArray("a note typed without a shot"));
    expectMarkers();

    PW::writeImage(encoded(sample(), "PNG"), ImageFormat::png);
    EXPECT_TRUE(PW::holdsOwnWrite());
    PW::write(encoded(sample(), "PNG"), "/a/01.png", ImageFormat::png);
    EXPECT_TRUE(PW::holdsOwnWrite());
    EXPECT_TRUE(PW::replacePaths("/a", "/b"));
    EXPECT_TRUE(PW::holdsOwnWrite());

    // Another program's copy ends it; nothing of its text is touched.
    foreign.copy("/a/theirs.txt");
    EXPECT_FALSE(PW::holdsOwnWrite());
    EXPECT_FALSE(PW::replacePaths("/a", "/b"));
    EXPECT_EQ(read("UTF8_STRING"), QByteArray("/a/theirs.txt"));
}

TEST_F(PasteboardWriterDesktopTest, TextIsOneItemWithTheMarkers)
{
    const QString text = QStringLiteral("Tolvan screenshot — read the image\nNote: Grüße ✓");
    PW::writeText(text);
    const QStringList offered = targets();
    EXPECT_TRUE(offered.contains("text/plain"));
    EXPECT_TRUE(offered.contains("UTF8_STRING"));
    EXPECT_FALSE(offered.contains("image/png"));
    EXPECT_FALSE(offered.contains("text/uri-list"));
    EXPECT_EQ(QString::fromUtf8(read("UTF8_STRING")), text);
    EXPECT_EQ(QString::fromUtf8(read("text/plain")), text);
    expectMarkers();
}

TEST_F(PasteboardWriterDesktopTest, ImagesArePng)
{
    const QImage image = sample();
    const QByteArray png = encoded(image, "PNG");

    PW::writeImage(png, ImageFormat::png);
    EXPECT_EQ(read("image/png"), png); // byte for byte
    expectMarkers();

    PW::writeImage(losslessWebP(image), ImageFormat::webp);
    EXPECT_EQ(QImage::fromData(read("image/png"), "PNG").convertToFormat(QImage::Format_RGBA8888), image);

    PW::writeImage(encoded(image, "JPEG"), ImageFormat::jpeg);
    EXPECT_EQ(QImage::fromData(read("image/png"), "PNG").size(), image.size());

    // A conversion that fails leaves the item without an image.
    PW::writeImage("not a picture", ImageFormat::jpeg);
    EXPECT_FALSE(targets().contains("image/png"));
    expectMarkers();
}

TEST_F(PasteboardWriterDesktopTest, ImageWithItsFile)
{
    const QImage image = sample();
    const QString file = QStringLiteral("/tmp/my shots/Проект/01 #1.webp");
    PW::write(losslessWebP(image), file, ImageFormat::webp);
    EXPECT_EQ(QImage::fromData(read("image/png"), "PNG").convertToFormat(QImage::Format_RGBA8888), image);
    EXPECT_EQ(QString::fromUtf8(read("UTF8_STRING")), file);
    EXPECT_EQ(read("text/uri-list"),
              QByteArray("file:///tmp/my%20shots/%D0%9F%D1%80%D0%BE%D0%B5%D0%BA%D1%82/01%20%231.webp\r\n"));
    expectMarkers();

    // Text and file still go when the image does not decode.
    PW::write("broken", file, ImageFormat::webp);
    EXPECT_FALSE(targets().contains("image/png"));
    EXPECT_EQ(QString::fromUtf8(read("UTF8_STRING")), file);
    EXPECT_TRUE(targets().contains("text/uri-list"));
}

TEST_F(PasteboardWriterDesktopTest, ConvertedImageIsMadeWhenAskedAndOutlivesItsFile)
{
    // A shot's file, written and put on the clipboard, then deleted before
    // any program asks for the image.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("01.webp"));
    const QByteArray webp = losslessWebP(sample());
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_EQ(out.write(webp), webp.size());
    }
    PW::write(webp, file, ImageFormat::webp);
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(targets().contains("image/png"));

    // The bytes are those of the conversion made at the write before, and
    // the same on every request.
    const QByteArray expected = PW::pngRendition(webp).value();
    EXPECT_EQ(read("image/png"), expected);
    EXPECT_EQ(read("image/png"), expected);

    // Moving the session keeps the image as it was offered.
    ASSERT_TRUE(PW::replacePaths(dir.path(), QStringLiteral("/moved")));
    EXPECT_EQ(read("image/png"), expected);
    EXPECT_EQ(QString::fromUtf8(read("UTF8_STRING")), QStringLiteral("/moved/01.webp"));
    expectMarkers();

    // An image whose header reads but whose pixels do not decode offers the
    // type and hands over nothing; the program goes on serving.
    QByteArray broken = webp;
    for (qsizetype at = 40; at < broken.size(); ++at)
        broken[at] = char(0x5a);
    PW::write(broken, QStringLiteral("/a/02.webp"), ImageFormat::webp);
    EXPECT_EQ(read("image/png"), QByteArray());
    EXPECT_EQ(QString::fromUtf8(read("UTF8_STRING")), QStringLiteral("/a/02.webp"));
}

TEST_F(PasteboardWriterDesktopTest, MovingTheSessionRewritesTextAndFileUrlOnly)
{
    const QString from = QStringLiteral("/a/x/.screenshots/2025-01-01_1200");
    const QString to = QStringLiteral("/b/my project/.screenshots/2025-01-01_1200");
    const QString neighbour = QStringLiteral("/a/x/.screenshots/2025-01-01_1200-2/01.webp");

    PW::writeText("Tolvan screenshots — read each image, then act on its note.\nArea 1: " + from
                  + "/01.webp\nNote: see " + neighbour + "\nArea 2: " + from + "/02.webp");
    ASSERT_TRUE(PW::replacePaths(from, to));
    EXPECT_EQ(QString::fromUtf8(read("UTF8_STRING")),
              "Tolvan screenshots — read each image, then act on its note.\nArea 1: " + to + "/01.webp\nNote: see "
                  + neighbour + "\nArea 2: " + to + "/02.webp");
    expectMarkers();
    EXPECT_TRUE(PW::holdsOwnWrite());

    const QByteArray png = encoded(sample(), "PNG");
    PW::write(png, from + "/01.png", ImageFormat::png);
    ASSERT_TRUE(PW::replacePaths(from, to));
    EXPECT_EQ(QString::fromUtf8(read("UTF8_STRING")), to + "/01.png");
    EXPECT_EQ(read("text/uri-list"), QByteArray("file:///b/my%20project/.screenshots/2025-01-01_1200/01.png\r\n"));
    EXPECT_EQ(read("image/png"), png);
    expectMarkers();
}

} // namespace
} // namespace tolvan
