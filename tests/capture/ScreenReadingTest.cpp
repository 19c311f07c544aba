// The one reading of a frozen screen and its two users: the secret scan and
// the overlay's words. Each gets the reading's answer, whichever of them the
// settings ask for, while the reading is still running when both are
// handed out.
#include "capture/X11CaptureBackend.h"
#include "support/CaptureDesktop.h"
#include "capture/TextRecognizer.h"
#include "core/Preferences.h"
#include "platform/ScreenGrabber.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QPromise>
#include <QTemporaryDir>

#include <latch>

namespace tolvan {
namespace {

// The desktop as a plain grey picture of the size asked for.
class PlainGrabber : public ScreenGrabber {
public:
    std::expected<QImage, Error> grab(const QRect& rect) override
    {
        QImage image(rect.size(), QImage::Format_RGB32);
        image.fill(QColor(240, 240, 240));
        return image;
    }
    QSize desktopSize() override { return {}; }
    bool usesSharedMemory() override { return false; }
};

const QString token = QStringLiteral("ghp_a1B2c3D4e5F6g7H8i9J0kLmNoPqRsTuVwXyZ12");

// Reads one line holding a token, or fails, once the test opens the gate:
// until then the reading is running.
class GatedRecognizer : public TextRecognizer {
public:
    SecretScanner::Reading recognize(const QImage&, const QStringList&) override
    {
        gate.wait();
        if (failure)
            return std::unexpected(*failure);
        OCRLine line;
        line.raw = QStringLiteral("export GITHUB_TOKEN=") + token;
        line.rect = QRectF(20, 40, 500, 20);
        line.confidence = 0.9f;
        return QList<OCRLine>{line};
    }
    SecretScanner::Reading readTiles(const QImage& image, const QStringList& languages) override
    {
        return recognize(image, languages);
    }

    std::latch gate{1};
    std::optional<SecretScanner::ReadFailure> failure;
};

// Keeps the words it is handed and closes with one area when told.
class HeldOverlay : public SelectionOverlay {
public:
    QFuture<QList<SelectedRegion>> run(QScreen*, const QImage&, const ImageBudget&, bool, DictationController*,
                                       std::optional<QFuture<QList<TextTokens::FrameWord>>> given) override
    {
        words = given;
        running = true;
        promise.start();
        return promise.future();
    }
    void cancel(CloseReason) override {}
    void toggleMicrophone() override {}
    void close()
    {
        SelectedRegion area;
        area.rect = QRectF(0, 0, 100, 50);
        promise.addResult(QList<SelectedRegion>{area});
        promise.finish();
    }

    bool running = false;
    std::optional<QFuture<QList<TextTokens::FrameWord>>> words;
    QPromise<QList<SelectedRegion>> promise;
};

TEST(ScreenReadingTest, TheScanAndTheWordsEachGetTheOneReading)
{
    struct Case {
        bool hide;
        bool words;
        std::optional<SecretScanner::ReadFailure> failure;
    };
    const Case cases[]{
        {true, true, std::nullopt},
        {true, true, SecretScanner::ReadFailure::readFailed},
        {true, true, SecretScanner::ReadFailure::unavailable},
        {true, false, std::nullopt},
        {false, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "hide " << c.hide << " words " << c.words << " failure "
                                        << (c.failure ? int(*c.failure) : -1));
        QTemporaryDir temp;
        Preferences prefs(temp.filePath("settings.ini"));
        prefs.setRedactSecrets(c.hide);
        prefs.setTextFromImage(c.words);
        auto recognizer = std::make_shared<GatedRecognizer>();
        recognizer->failure = c.failure;
        X11CaptureBackend backend(test::captureDesktop(std::make_shared<PlainGrabber>()), nullptr, &prefs);
        backend.setTextRecognizer(recognizer);
        HeldOverlay* overlay = nullptr;
        backend.setOverlayMaker([&overlay] {
            auto made = std::make_unique<HeldOverlay>();
            overlay = made.get();
            return made;
        });

        QFuture<CaptureBackend::Outcome> outcome = backend.capture(CaptureRequest::interactive(), false);
        ASSERT_TRUE(test::waitUntil([&] { return overlay && overlay->running; }));
        // Both users hold the reading now; it ends only after that.
        recognizer->gate.count_down();
        EXPECT_EQ(overlay->words.has_value(), c.words);
        if (overlay->words) {
            QFuture<QList<TextTokens::FrameWord>> words = *overlay->words;
            ASSERT_TRUE(test::waitUntil([&] { return words.isFinished(); }));
            ASSERT_FALSE(words.isCanceled());
            ASSERT_EQ(words.resultCount(), 1);
            EXPECT_EQ(words.result().size(), c.failure ? 0 : 2);
        }
        overlay->close();
        ASSERT_TRUE(test::waitUntil([&] { return outcome.isFinished(); }));
        ASSERT_TRUE(outcome.result());
        const std::optional<Captured> captured = *outcome.result();
        ASSERT_TRUE(captured);
        ASSERT_EQ(captured->secretScan.has_value(), c.hide);
        if (!captured->secretScan)
            continue;
        QFuture<Captured::SecretScan> scan = *captured->secretScan;
        ASSERT_TRUE(test::waitUntil([&] { return scan.isFinished(); }));
        ASSERT_FALSE(scan.isCanceled());
        ASSERT_EQ(scan.resultCount(), 1);
        const Captured::SecretScan found = scan.result();
        if (c.failure) {
            ASSERT_FALSE(found);
            EXPECT_EQ(found.error(), *c.failure); // unread, and why
        } else {
            ASSERT_TRUE(found);
            ASSERT_EQ(found->size(), 1);
            EXPECT_EQ(found->first().kind, SecretFinding::Kind::token);
        }
    }
}

} // namespace
} // namespace tolvan
