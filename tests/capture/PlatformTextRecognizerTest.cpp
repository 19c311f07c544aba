#include "capture/PlatformTextRecognizer.h"

#include "capture/ScreenScan.h"
#include "platform/TesseractTextReader.h"
#include "support/LogCapture.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

namespace tolvan {
namespace {

// A recognizer that cannot start is not a screen without text: every read
// fails as unavailable, and the log says so once, not once per shot.
TEST(PlatformTextRecognizerTest, AnEngineWithoutLanguageDataFailsAndIsLoggedOnce)
{
    QTemporaryDir empty;
    test::ScopedEnv env("TESSDATA_PREFIX", empty.path().toUtf8());
    TesseractTextReader reader(1);
    PlatformTextRecognizer recognizer(reader);
    test::LogCapture log;
    QImage image(200, 60, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int round = 0; round < 2; ++round) {
        const SecretScanner::Reading whole = recognizer.recognize(image, {"en-US"});
        ASSERT_FALSE(whole.has_value());
        EXPECT_EQ(whole.error(), SecretScanner::ReadFailure::unavailable);
        const SecretScanner::Reading tiled = recognizer.readTiles(image, {"en-US"});
        ASSERT_FALSE(tiled.has_value());
        EXPECT_EQ(tiled.error(), SecretScanner::ReadFailure::unavailable);
    }
    EXPECT_EQ(log.lines().filter("text recognition unavailable").size(), 1) << log.lines().join('\n').toStdString();
}

// A reader closed as the program ends stops the reads under way and every
// later one, and that is no fault of the engine: nothing is logged, least of
// all that recognition is unavailable and shots go unchecked.
TEST(PlatformTextRecognizerTest, AReaderClosedAtTheEndStopsItsReadsQuietly)
{
    TesseractTextReader reader(1);
    PlatformTextRecognizer recognizer(reader);
    QImage image(400, 80, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter(&image).drawText(QPoint(10, 40), QStringLiteral("export TOKEN=abc"));
    reader.close();
    test::LogCapture log;
    const SecretScanner::Reading whole = recognizer.recognize(image, {"en-US"});
    ASSERT_FALSE(whole.has_value());
    EXPECT_EQ(whole.error(), SecretScanner::ReadFailure::stopped);
    const SecretScanner::Reading tiled = recognizer.readTiles(image, {"en-US"});
    ASSERT_FALSE(tiled.has_value());
    EXPECT_EQ(tiled.error(), SecretScanner::ReadFailure::stopped);
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
}

// A dark desktop of `size`, with `lines` of light text from `at` down.
QImage darkDesktop(QSize size, const QStringList& lines = {}, QPoint at = {})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(32, 33, 36));
    QPainter p(&image);
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(16);
    p.setFont(font);
    p.setPen(QColor(230, 230, 230));
    for (const QString& line : lines) {
        p.drawText(at, line);
        at.ry() += 24;
    }
    return image;
}

// A shot of one area over a screen with no text near it, as a pinned area
// over an empty desktop takes it: the area's answer is that nothing there
// was read, the rest of the screen is left, and the log says there was
// nothing to read, never that the recognizer is unavailable, whether the
// area was chosen before the reading began or only once the reading had
// passed it (a shot whose main thread was held up: the whole reading's
// lines, or its findings too, came first); the same recognizer then finds
// the secret on the next screen.
TEST(PlatformTextRecognizerTest, NothingToReadIsNoUnavailableRecognizer)
{
    TesseractTextReader reader(2);
    PlatformTextRecognizer recognizer(reader);
    const QSize size(1920, 1080);
    const QRect area(200, 150, 900, 500);
    struct Case {
        const char* what;
        QImage screen;
        bool textElsewhere;
    };
    const Case cases[]{
        {"a bare desktop", darkDesktop(size), false},
        {"a clock and a panel far from the area",
         darkDesktop(size, {QStringLiteral("Files  Terminal  Editor"), QStringLiteral("Tue 14 May 10:42")}, {1500, 1000}),
         true},
    };
    enum class Asked { first, afterTheLines, afterTheFindings };
    for (const Case& c : cases)
        for (const Asked asked : {Asked::first, Asked::afterTheLines, Asked::afterTheFindings}) {
            SCOPED_TRACE(testing::Message() << c.what << ", area asked " << int(asked));
            test::LogCapture log;
            ScreenScan scan(size);
            QFuture<Captured::SecretScan> near;
            if (asked == Asked::first)
                near = scan.near(area);
            const SecretScanner::Reading whole = recognizer.readFocused(c.screen, {"en-US"}, scan.focus());
            if (whole)
                scan.wholeRead(*whole);
            if (asked == Asked::afterTheLines)
                near = scan.near(area);
            scan.wholeScanned(whole ? Captured::SecretScan(SecretScanner::findings(*whole, size))
                                    : Captured::SecretScan(std::unexpected(whole.error())));
            if (asked == Asked::afterTheFindings)
                near = scan.near(area);
            ASSERT_TRUE(near.isFinished());
            ASSERT_TRUE(near.result().has_value());
            EXPECT_TRUE(near.result()->isEmpty());
            if (!whole) {
                EXPECT_EQ(whole.error(), SecretScanner::ReadFailure::stopped);
            }
            const QStringList entries = log.entries();
            EXPECT_TRUE(entries.filter("text recognition unavailable").isEmpty()) << entries.join('\n').toStdString();
            // Said once; near the area whenever there is text elsewhere
            // (a bare screen read whole may be said to have none at all).
            EXPECT_EQ(entries.filter("INFO privacy: nothing to read ").size(), 1) << entries.join('\n').toStdString();
            if (c.textElsewhere || asked == Asked::first) {
                EXPECT_EQ(entries.filter("INFO privacy: nothing to read near the area").size(), 1)
                    << entries.join('\n').toStdString();
            }
        }

    const QString token = QStringLiteral("ghp_a1B2c3D4e5F6g7H8i9J0kLmNoPqRsTuVwXyZ12");
    const QImage shown = darkDesktop(size, {QStringLiteral("export GITHUB_TOKEN=") + token}, {260, 300});
    ScreenScan scan(size);
    const QFuture<Captured::SecretScan> near = scan.near(area);
    (void)recognizer.readFocused(shown, {"en-US"}, scan.focus());
    ASSERT_TRUE(near.isFinished());
    ASSERT_TRUE(near.result().has_value());
    ASSERT_EQ(near.result()->size(), 1);
    EXPECT_EQ(near.result()->first().kind, SecretFinding::Kind::token);
}

} // namespace
} // namespace tolvan
