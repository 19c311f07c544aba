// The whole-page flow on the capture service: a scripted overlay chooses the
// area, the engine runs over a drawn world, the page is checked for secrets
// and saved into a real session in a temporary folder.
#include "page/PageService.h"

#include "capture/SecretReviewGate.h"
#include "capture/TextRecognizer.h"
#include "page/PageFlowFixture.h"
#include "secrets/TokenBody.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>

namespace tolvan {
namespace {

using test::waitUntil;

// Reads a line wherever the test says; counts which way it was asked.
struct FakeRecognizer final : TextRecognizer {
    QList<OCRLine> lines;
    std::optional<SecretScanner::ReadFailure> failure; // set: every read fails so
    std::atomic<int> whole{0};
    std::atomic<int> tiled{0};
    SecretScanner::Reading recognize(const QImage&, const QStringList&) override
    {
        ++whole;
        return answer();
    }
    SecretScanner::Reading readTiles(const QImage&, const QStringList&) override
    {
        ++tiled;
        return answer();
    }
    SecretScanner::Reading answer() const
    {
        if (failure)
            return std::unexpected(*failure);
        return lines;
    }
};

struct FakeReview final : SecretReviewGate {
    Decision::Kind answer = Decision::Kind::keepAll;
    QList<SecretFinding> shown;
    QFuture<Decision> present(const QList<SecretFinding>& findings, const QImage&) override
    {
        shown = findings;
        Decision d{answer, {}};
        for (const SecretFinding& f : findings)
            d.ids.insert(f.id);
        return QtFuture::makeReadyFuture(d);
    }
    bool showing() const override { return false; }
    void cancelShowing() override {}
};

OCRLine tokenLine(double y)
{
    OCRLine l;
    l.raw = "token ghp_" + test::body(36);
    l.rect = QRectF(2, y, 40, 12);
    l.confidence = 0.9f;
    return l;
}

class PageServiceTest : public test::PageFlowFixture {
protected:
    void SetUp() override
    {
        PageFlowFixture::SetUp();
        if (HasFatalFailure())
            return;
        recognizer = std::make_shared<FakeRecognizer>();
        service->setTextRecognizer(recognizer);
        service->setSecretReview(&review);
    }

    // Starts the page flow and chooses `area` in the overlay (none: Escape).
    void capturePage(std::optional<QRectF> area = QRectF(20, 20, 48, 400))
    {
        service->capturePage(0);
        ASSERT_TRUE(service->isCapturing());
        ASSERT_TRUE(waitUntil([&] { return backend->overlay != nullptr; }));
        backend->overlay->close(area ? QList<SelectedRegion>{test::area(*area)} : QList<SelectedRegion>{});
    }
    void finished() { ASSERT_TRUE(waitUntil([&] { return !service->isCapturing(); }, 20000)); }

    std::shared_ptr<FakeRecognizer> recognizer;
    FakeReview review;
};

TEST_F(PageServiceTest, APageIsSavedInPartsAndToasted)
{
    test::LogCapture log;
    capturePage();
    finished();
    EXPECT_FALSE(flows->captureRunning());
    ASSERT_EQ(toasts.size(), 1);
    const Session session = lastSession();
    const qsizetype images = session.entries.size();
    ASSERT_GE(images, 1);
    qint64 tokens = 0;
    for (const SessionStore::Saved& s : service->lastShot())
        tokens += s.entry.tokens;
    const int parts = int(images > 1 ? images - 1 : 1);
    EXPECT_TRUE(toasts[0].startsWith(PageService::message(PageCapture::Ending::end, parts, tokens))) << toasts[0].toStdString();
    EXPECT_TRUE(toasts[0].startsWith(QStringLiteral("Page captured: %1 part").arg(parts)));
    EXPECT_TRUE(toasts[0].contains(QStringLiteral(" · ≈%1 token").arg(tokens)));
    EXPECT_EQ(toastSeconds, 5);
    // Hiding is off: the page is not scanned (the saved parts' text is
    // still read for their entries).
    EXPECT_TRUE(log.entries().filter(QStringLiteral("page: found")).isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("page: scrolling with the wheel")));
}

TEST_F(PageServiceTest, EscapeInTheOverlayIsACancellation)
{
    test::LogCapture log;
    capturePage(std::nullopt);
    finished();
    EXPECT_TRUE(log.contains(QStringLiteral("page: cancelled")));
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_EQ(lastSession().entries.size(), 0);
}

TEST_F(PageServiceTest, TheMessageFollowsTheEnding)
{
    EXPECT_EQ(PageService::message(PageCapture::Ending::end, 3, 4200), "Page captured: 3 parts · ≈4200 tokens");
    EXPECT_EQ(PageService::message(PageCapture::Ending::stopped, 2, 900), "Page captured: 2 parts · ≈900 tokens");
    EXPECT_EQ(PageService::message(PageCapture::Ending::limit, 12, 30000),
              "The page is long: taken up to the limit · 12 parts · ≈30000 tokens");
    EXPECT_EQ(PageService::message(PageCapture::Ending::changed, 2, 5000),
              "The page changed while scrolling: taken up to there · 2 parts");
}

TEST_F(PageServiceTest, PageSecretsTilesReviewAndPaint)
{
    using Kind = SecretReviewGate::Decision::Kind;
    prefs->setRedactSecrets(true);
    recognizer->lines = {tokenLine(10)};
    const QImage page = test::drawnPage(40, 300);
    const auto hide = [&](const QImage& image) {
        QFuture<std::optional<ScreenshotService::PageSecrets>> f = service->hidePageSecrets(image);
        EXPECT_TRUE(waitUntil([&] { return f.isFinished(); }));
        return f.resultCount() ? f.result() : std::nullopt;
    };

    // Hiding off: unchanged, no scan.
    prefs->setRedactSecrets(false);
    std::optional<ScreenshotService::PageSecrets> got = hide(page);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->image, page);
    EXPECT_EQ(recognizer->whole + recognizer->tiled, 0);
    prefs->setRedactSecrets(true);

    // Longer side 4096: read whole; 4097 on: in tiles.
    (void)hide(test::drawnPage(8, 4096));
    EXPECT_EQ(recognizer->whole, 1);
    (void)hide(test::drawnPage(8, 4097));
    EXPECT_EQ(recognizer->tiled, 1);

    test::LogCapture log;
    review.answer = Kind::keepAll;
    got = hide(page);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->image, page);
    EXPECT_TRUE(got->hidden.isEmpty());
    EXPECT_EQ(review.shown.size(), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("page: found 1 · GitHub token×1")) ||
                log.contains(QStringLiteral("page: found 1 · ") + ScreenshotService::summary(review.shown)));

    review.answer = Kind::cancel;
    EXPECT_FALSE(hide(page));

    review.answer = Kind::hide;
    got = hide(page);
    ASSERT_TRUE(got);
    ASSERT_EQ(got->hidden.size(), 1);
    const QRect painted = got->hidden[0].rect.toAlignedRect().intersected(got->image.rect());
    EXPECT_EQ(got->image.pixelColor(painted.center()), QColor(Qt::black));

    // A page that could not be read was not checked, and the log says why;
    // build mode keeps it as it is.
    recognizer->failure = SecretScanner::ReadFailure::readFailed;
    got = hide(page);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->image, page);
    EXPECT_TRUE(log.contains("page: text not read (the recognizer could not read it)"))
        << log.lines().join(u'\n').toStdString();
}

TEST_F(PageServiceTest, TheBrowserQuestionAndDontAskAgain)
{
    const ScriptableBrowser chromium{QStringLiteral("chromium"), QStringLiteral("Chromium"), std::nullopt};
    QFuture<bool> answer = flows->askAboutBrowser(chromium, ScriptableBrowser::Hint::notAllowed);
    QMessageBox* box = flows->browserDialog();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), "One setting in Chromium makes a cleaner page");
    EXPECT_TRUE(box->informativeText().startsWith(
        "Start Chromium with the option --remote-debugging-port=9222, then capture again.\n\nWith it, Tolvan"));
    ASSERT_TRUE(box->checkBox());
    EXPECT_EQ(box->checkBox()->text(), "Don't ask again for this browser");
    QPushButton* wheel = nullptr;
    QPushButton* later = nullptr;
    for (QAbstractButton* b : box->buttons()) {
        if (b->text() == "Capture with the wheel")
            wheel = qobject_cast<QPushButton*>(b);
        if (b->text() == "I'll turn it on")
            later = qobject_cast<QPushButton*>(b);
    }
    ASSERT_TRUE(wheel && later);
    // A picture for a person, in the palette of the moment.
    QDir().mkpath(QStringLiteral("/tmp/page-png"));
    box->adjustSize();
    const QImage picture = box->grab().toImage();
    EXPECT_TRUE(picture.save(QStringLiteral("/tmp/page-png/browser-dialog.png")));
    EXPECT_GT(picture.width(), 300);
    // The same in a dark palette, as a dark desktop gives it.
    QPalette dark = box->palette();
    dark.setColor(QPalette::Window, QColor(40, 42, 48));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    dark.setColor(QPalette::Button, QColor(60, 62, 70));
    dark.setColor(QPalette::ButtonText, QColor(230, 230, 230));
    dark.setColor(QPalette::Base, QColor(30, 30, 34));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    box->setPalette(dark);
    EXPECT_TRUE(box->grab().toImage().save(QStringLiteral("/tmp/page-png/browser-dialog-dark.png")));

    box->checkBox()->setChecked(true);
    later->click();
    ASSERT_TRUE(waitUntil([&] { return answer.isFinished(); }));
    EXPECT_FALSE(answer.result());
    EXPECT_TRUE(QSettings(prefs->fileName(), QSettings::IniFormat).value("pageBrowserAsked.chromium").toBool());
    // From now on the wheel without asking.
    answer = flows->askAboutBrowser(chromium, ScriptableBrowser::Hint::notAllowed);
    ASSERT_TRUE(answer.isFinished());
    EXPECT_TRUE(answer.result());
}

TEST_F(PageServiceTest, DeclinedBrowserQuestionCancelsTheCapture)
{
    browser = ScriptableBrowser{QStringLiteral("chromium"), QStringLiteral("Chromium"), std::nullopt};
    world->refuse = ScriptableBrowser::Hint::notAllowed;
    test::LogCapture log;
    capturePage();
    ASSERT_TRUE(waitUntil([&] { return flows->browserDialog() != nullptr; }));
    for (QAbstractButton* b : flows->browserDialog()->buttons())
        if (b->text() == "I'll turn it on")
            b->click();
    finished();
    EXPECT_TRUE(log.contains(QStringLiteral("page: cancelled to change the browser setting")));
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_TRUE(world->wheels.isEmpty());
}

TEST_F(PageServiceTest, StopFromTheTriggerEndsWithTheFramesSoFar)
{
    world->page = test::drawnPage(48, 20000);
    capturePage();
    ASSERT_TRUE(waitUntil([&] { return flows->captureRunning(); }));
    test::LogCapture log;
    service->capturePage(0); // the second press
    finished();
    EXPECT_EQ(log.entries().filter(QStringLiteral("page: stop requested")).size(), 1);
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_TRUE(toasts[0].startsWith(QStringLiteral("Page captured:")));
}

} // namespace
} // namespace tolvan
