// The chat picture on the desktop's real clipboard: the notes that wait for
// its paste, and what another program reads and copies meanwhile (xclip).
#include "LastShotFixture.h"

#include "session/PasteboardWriter.h"
#include "support/ForeignClipboard.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>

using namespace tolvan;
using namespace tolvan::test;
using namespace std::chrono_literals;

namespace {

class ChatCopyDesktopTest : public ShotFixture {
protected:
    void SetUp() override
    {
        if (!inDesktopSession())
            GTEST_SKIP() << "runs inside tests/support/desktop-session";
        ShotFixture::SetUp();
        service->setMonotonicClock([this] { return now; });
        prefs->setAgentRaw(QStringLiteral("chat"));
        prefs->setChatOutputRaw(QStringLiteral("imageThenText"));
        prefs->setCopyToClipboard(true);
    }

    void TearDown() override
    {
        if (reader.state() != QProcess::NotRunning) {
            reader.kill();
            reader.waitForFinished();
        }
    }

    static QByteArray png() { return QGuiApplication::clipboard()->mimeData()->data("image/png"); }
    static QString text() { return QGuiApplication::clipboard()->text(); }
    // Longer than the swap's 400 ms.
    static void waitPastTheSwap() { waitUntil([] { return false; }, 600); }

    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
    ForeignClipboard foreign;
    QProcess reader;
};

} // namespace

TEST_F(ChatCopyDesktopTest, NotesReplaceThePictureAfterItsPaste)
{
    backend->areas = {area({0, 0, 50, 50}, QStringLiteral("too dark")),
                      area({60, 60, 50, 50}, QStringLiteral(" make it bigger\n"))};
    LogCapture log;
    QList<QString> toasts;
    Toast::setPresenter([&](const QString& shown, double) { toasts.append(shown); });
    shoot(CaptureRequest::fullScreen());
    ASSERT_FALSE(png().isEmpty());
    EXPECT_TRUE(log.contains("chat notes wait for the paste · 40 chars"));
    EXPECT_TRUE(log.entries().filter("clipboard: chat picture (imageThenText) ").size() == 1);

    service->pasteSeen();
    // The paste that triggered the swap still reads the picture.
    EXPECT_FALSE(png().isEmpty());
    ASSERT_TRUE(waitUntil([] { return !QGuiApplication::clipboard()->mimeData()->hasFormat("image/png"); }, 2000));
    EXPECT_EQ(text(), QStringLiteral("Area 1: too dark\n\nArea 2: make it bigger"));
    EXPECT_TRUE(log.contains("chat picture pasted → clipboard now holds the notes"));
    Toast::setPresenter({});
    EXPECT_EQ(toasts.back(), QStringLiteral("Now paste the notes"));

    // The second paste reads the text; nothing waits any more.
    service->pasteSeen();
    waitPastTheSwap();
    EXPECT_EQ(text(), QStringLiteral("Area 1: too dark\n\nArea 2: make it bigger"));
}

TEST_F(ChatCopyDesktopTest, WithoutNotesOrTooLateOrAfterAForeignCopyNothingSwaps)
{
    // No notes: nothing waits.
    backend->areas = {area({0, 0, 50, 50})};
    shoot(CaptureRequest::fullScreen());
    const QByteArray picture = png();
    service->pasteSeen();
    waitPastTheSwap();
    EXPECT_EQ(png(), picture);

    // 601 s after the copy: dropped, even were the clock to come back.
    backend->areas = {area({0, 0, 50, 50}, QStringLiteral("note"))};
    shoot(CaptureRequest::fullScreen());
    now += 601s;
    service->pasteSeen();
    now -= 601s;
    service->pasteSeen();
    waitPastTheSwap();
    EXPECT_FALSE(png().isEmpty());

    // Exactly 600 s still swaps.
    shoot(CaptureRequest::fullScreen());
    now += 600s;
    service->pasteSeen();
    ASSERT_TRUE(waitUntil([] { return QGuiApplication::clipboard()->text() == QStringLiteral("note"); }, 2000));

    // Another program copied before the paste: the notes are dropped.
    shoot(CaptureRequest::fullScreen());
    foreign.copy("theirs");
    service->pasteSeen();
    waitPastTheSwap();
    EXPECT_FALSE(QGuiApplication::clipboard()->ownsClipboard());
}

TEST_F(ChatCopyDesktopTest, ForeignCopyDuringTheWaitStopsTheSwap)
{
    backend->areas = {area({0, 0, 50, 50}, QStringLiteral("note"))};
    shoot(CaptureRequest::fullScreen());
    service->pasteSeen();
    foreign.copy("theirs");
    waitPastTheSwap();
    EXPECT_FALSE(QGuiApplication::clipboard()->ownsClipboard());
}

TEST_F(ChatCopyDesktopTest, AReaderStartedAtThePasteGetsTheWholePicture)
{
    // A large picture, so the transfer runs in many parts.
    QImage screen(2560, 1600, QImage::Format_RGB32);
    for (int y = 0; y < screen.height(); ++y)
        for (int x = 0; x < screen.width(); ++x)
            screen.setPixel(x, y, qRgb((x * 7) & 255, (y * 13) & 255, (x ^ y) & 255));
    backend->frozen = screen;
    backend->screen = QSizeF(1280, 800);
    backend->areas = {area({0, 0, 640, 400}, QStringLiteral("a")), area({640, 400, 640, 400}, QStringLiteral("b"))};
    shoot(CaptureRequest::fullScreen());
    const QByteArray picture = png();
    ASSERT_GT(picture.size(), 1 << 18);

    reader.start(QStringLiteral("xclip"), {"-o", "-selection", "clipboard", "-t", "image/png"});
    ASSERT_TRUE(reader.waitForStarted(5000));
    service->pasteSeen();
    ASSERT_TRUE(waitUntil([&] { return reader.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(reader.readAllStandardOutput(), picture);
    ASSERT_TRUE(waitUntil([] { return QGuiApplication::clipboard()->text() == QStringLiteral("Area 1: a\n\nArea 2: b"); },
                          3000));
}

TEST_F(ChatCopyDesktopTest, EditsCarryTheirNotesAsTheChoiceSays)
{
    ChatPicture::Block block;
    block.image = ScriptedBackend::picture();
    block.note = QStringLiteral("fixed?");
    ChatPicture::Block other = block;
    other.note = QStringLiteral("not yet");
    LogCapture log;

    ASSERT_TRUE(service->copyEditsForChat({block, other}, std::nullopt, QStringLiteral("Edits from Ann")));
    EXPECT_EQ(log.entries().filter("edits → chat (imageThenText): 2 image(s) · ").size(), 1);
    service->pasteSeen();
    ASSERT_TRUE(waitUntil([] { return QGuiApplication::clipboard()->mimeData()->hasText(); }, 2000));
    EXPECT_EQ(text(), QStringLiteral("Edits from Ann\n\nArea 1: fixed?\n\nArea 2: not yet"));

    // The picture alone still shows the notes on it.
    prefs->setChatOutputRaw(QStringLiteral("imageOnly"));
    ASSERT_TRUE(service->copyEditsForChat({block}, std::nullopt, QStringLiteral("Edits from Ann")));
    EXPECT_EQ(log.entries().filter("edits → chat (textOnImage): 1 image(s) · ").size(), 1);
    service->pasteSeen();
    waitPastTheSwap();
    EXPECT_FALSE(png().isEmpty());
}

TEST_F(ChatCopyDesktopTest, UndrawnPictureTakesNoClipboardWriteOfAnEarlierShot)
{
    backend->areas = {area({0, 0, 50, 50})};
    shoot(CaptureRequest::fullScreen());
    const std::optional<quint64> earlier = PasteboardWriter::ownGeneration();
    ASSERT_TRUE(earlier);
    // No area to draw: nothing copied, and the clipboard still holds the
    // earlier shot's picture.
    ASSERT_FALSE(*service->copyForChat(Captured{}, ChatOutput::textOnImage));
    EXPECT_EQ(PasteboardWriter::ownGeneration(), earlier);
    EXPECT_TRUE(PasteboardWriter::holdsOwnWrite());
}
