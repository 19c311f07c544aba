// Screens that give a reader the most to chew on: base64 from edge to edge
// (every line one long candidate) and text 4 pixels high (ink everywhere,
// nothing readable). The secret step's reading of them ends, with an answer
// for an area and for the whole screen, and nothing breaks on the way. How
// long it takes is measured in TextRecognitionBench.
#include "capture/PlatformTextRecognizer.h"
#include "capture/ScreenScan.h"
#include "capture/ScreenshotService.h"
#include "capture/X11CaptureBackend.h"
#include "core/Preferences.h"
#include "platform/ScreenGrabber.h"
#include "platform/TesseractTextReader.h"
#include "secrets/SecretScanner.h"

#include "support/CaptureDesktop.h"
#include "support/HostileScreens.h"
#include "support/LogCapture.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include <mutex>

namespace tolvan {
namespace {

TEST(HostileScreenTest, Base64AndTinyTextEndWithAnAnswer)
{
    TesseractTextReader reader(2);
    const QStringList languages{QStringLiteral("en-US")};
    struct Case {
        const char* what;
        QImage image;
    };
    const Case cases[]{
        {"base64 from edge to edge", test::base64Screen(QSize(1920, 1080))},
        {"text 4 pixels high", test::tinyTextScreen(QSize(1920, 1080))},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const QImage& image = k.image;
        auto scan = std::make_shared<ScreenScan>(image.size());
        // An area chosen at once, as a user who commits without a pause.
        QFuture<Captured::SecretScan> near = scan->near(QRect(200, 200, 600, 300));
        const SecretScanner::Reading lines =
            QtConcurrent::run([&] { return SecretScanner::recognize(image, languages, reader, &scan->focus()); })
                .result();
        // Once the area's part was handed over the rest may be left: then
        // the reading ends as not wanted, never as a crash or a hang.
        if (lines)
            scan->wholeScanned(SecretScanner::findings(*lines, image.size()));
        else
            EXPECT_EQ(lines.error(), SecretScanner::ReadFailure::stopped);
        near.waitForFinished();
        ASSERT_EQ(near.resultCount(), 1);
        EXPECT_TRUE(near.result().has_value());

        // The whole screen, read as a shot of several areas needs it.
        const SecretScanner::Reading whole = SecretScanner::recognize(image, languages, reader);
        ASSERT_TRUE(whole.has_value());
        const QList<SecretFinding> findings = SecretScanner::findings(*whole, image.size());
        for (const SecretFinding& f : findings)
            EXPECT_TRUE(QRectF(image.rect()).intersects(f.rect));
    }
}

// The screen the test sets, whatever part of the desktop is asked for.
class ShownGrabber : public ScreenGrabber {
public:
    std::expected<QImage, Error> grab(const QRect&) override
    {
        std::lock_guard lock(mutex);
        return shown;
    }
    QSize desktopSize() override { return {}; }
    bool usesSharedMemory() override { return false; }
    void show(const QImage& image)
    {
        std::lock_guard lock(mutex);
        shown = image;
    }

private:
    std::mutex mutex;
    QImage shown;
};

// A shot whose screen cannot be read within the secret step's wait is saved
// without the check; its reading then stops costing the machine: no part
// is read after the wait ran out beyond those the engines were already in,
// and the reader is idle soon after. The engines stay, and the next shot
// is read and checked as ever.
TEST(HostileScreenTest, AReadingNoOneWaitsForStops)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    Preferences prefs(temp.filePath("settings.ini"));
    prefs.setSaveDirectoryPath(temp.filePath("shots"));
    prefs.setCopyToClipboard(false);
    // Only the secret step reads: the text under a saved picture would read
    // it again.
    prefs.setTextFromImage(false);
    ASSERT_TRUE(prefs.hidesSecrets());
    TesseractTextReader reader(2);
    auto grabber = std::make_shared<ShownGrabber>();
    auto backend = std::make_unique<X11CaptureBackend>(test::captureDesktop(grabber), nullptr, &prefs);
    backend->setTextRecognizer(std::make_shared<PlatformTextRecognizer>(reader));
    ScreenshotService service(std::move(backend), &prefs);
    service.setPreflight([] { return true; });
    test::LogCapture log;
    const auto logged = [&] { return log.lines().join('\n').toStdString(); };
    const QRectF area(20, 20, 300, 200); // a pinned area: one area, read near it first

    grabber->show(test::base64Screen(QSize(1920, 1080)));
    service.setScanWaits(std::chrono::milliseconds(300), std::chrono::milliseconds(300));
    service.capture(CaptureRequest::region(area));
    ASSERT_TRUE(test::waitUntil([&] { return !service.isCapturing(); }, 30000)) << logged();
    ASSERT_FALSE(log.lines().filter("scan did not finish").isEmpty()) << logged();
    const qint64 readAtTheWait = reader.engineReads();
    ASSERT_TRUE(test::waitUntil([&] { return reader.readsUnderWay() == 0; }, 60000));
    EXPECT_LE(reader.engineReads() - readAtTheWait, 2) << "parts read after the wait ran out";
    EXPECT_GE(reader.engineCount(), 1);

    // The next shot, of a screen that is read in time.
    QImage screen(1920, 1080, QImage::Format_RGB32);
    screen.fill(Qt::white);
    {
        QPainter p(&screen);
        QFont font(QStringLiteral("DejaVu Sans Mono"));
        font.setPixelSize(16);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(QPointF(60, 120), QStringLiteral("export GITHUB_TOKEN=ghp_a1B2c3D4e5F6g7H8i9J0kLmNoPqRsTuVwXyZ12"));
    }
    grabber->show(screen);
    service.setScanWaits(std::chrono::seconds(60), std::chrono::seconds(60));
    service.capture(CaptureRequest::region(area));
    ASSERT_TRUE(test::waitUntil([&] { return !service.isCapturing(); }, 60000)) << logged();
    EXPECT_FALSE(log.lines().filter("matter for this shot 1").isEmpty()) << logged();
    EXPECT_FALSE(log.lines().filter("hiding 1 of 1").isEmpty()) << logged();
    EXPECT_TRUE(log.lines().filter("text recognition unavailable").isEmpty()) << logged();
}

} // namespace
} // namespace tolvan
