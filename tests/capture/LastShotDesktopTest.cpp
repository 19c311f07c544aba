// What the last-shot actions do to the clipboard, on the desktop's real
// one: xclip is the other program that copies something in between.
#include "LastShotFixture.h"

#include "session/PasteboardWriter.h"
#include "support/ForeignClipboard.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

using namespace tolvan;
using namespace tolvan::test;

namespace {

class LastShotDesktopTest : public LastShotFixture {
protected:
    void SetUp() override
    {
        if (!inDesktopSession())
            GTEST_SKIP() << "runs inside tests/support/desktop-session";
        LastShotFixture::SetUp();
    }

    ForeignClipboard foreign;
};

} // namespace

TEST_F(LastShotDesktopTest, NoteFollowsTheShotOnTheClipboardOnlyWhileItIsStillThere)
{
    prefs->setCopyToClipboard(true);
    backend->areas = {area({0, 0, 50, 50})};
    shoot(CaptureRequest::fullScreen());
    ASSERT_TRUE(QGuiApplication::clipboard()->mimeData()->hasFormat("image/png"));
    const std::optional<quint64> before = service->shotHistory().back().clipboardChange;
    ASSERT_TRUE(before);
    LogCapture log;

    service->offerNote({0, 0, 50, 50}, false);
    bar->onCommit(QStringLiteral("make it blue"));
    const QString text = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(text.contains(service->lastShot().back().url)) << text.toStdString();
    EXPECT_TRUE(text.contains("make it blue")) << text.toStdString();
    EXPECT_TRUE(log.contains("clipboard: rewritten with the note added afterwards"));
    // The record follows the new write: deleting now empties the clipboard.
    EXPECT_NE(service->shotHistory().back().clipboardChange, before);
    EXPECT_EQ(service->shotHistory().back().clipboardChange, PasteboardWriter::ownGeneration());

    // The user copies something else: a later note leaves it alone.
    foreign.copy("mine");
    service->offerNote({0, 0, 50, 50}, false);
    bar->onCommit(QStringLiteral("second thought"));
    EXPECT_FALSE(QGuiApplication::clipboard()->ownsClipboard());
    EXPECT_EQ(lastSession().entries[0].note, QStringLiteral("second thought"));
}

TEST_F(LastShotDesktopTest, NoteOfAShotOfSeveralImagesKeepsEveryPathOnTheClipboard)
{
    prefs->setCopyToClipboard(true);
    backend->areas = {area({0, 0, 50, 50}), area({60, 60, 50, 50})};
    shoot(CaptureRequest::fullScreen());
    service->offerNote({}, false);
    bar->onCommit(QStringLiteral("why"));
    const QString text = QGuiApplication::clipboard()->text();
    for (const SessionStore::Saved& saved : service->lastShot())
        EXPECT_TRUE(text.contains(saved.url)) << text.toStdString();
}

TEST_F(LastShotDesktopTest, NoteTheSessionCouldNotTakeIsNotAnnouncedAsAdded)
{
    prefs->setCopyToClipboard(true);
    backend->areas = {area({0, 0, 50, 50})};
    shoot(CaptureRequest::fullScreen());
    service->offerNote({}, false);
    // The folder was removed by hand while the bar was open.
    ASSERT_TRUE(QDir(service->lastShot().back().directory).removeRecursively());
    Toasts toasts;
    bar->onCommit(QStringLiteral("lost?"));
    EXPECT_EQ(toasts.texts(), QStringList{"The note could not be saved"});
    // The clipboard still carries it, so the note is not lost.
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains("lost?"));

    // A commit arriving after the service is gone does nothing.
    service->offerNote({}, false);
    std::function<void(const QString&)> late = bar->onCommit;
    service.reset();
    late(QStringLiteral("too late"));
    EXPECT_EQ(toasts.shown.size(), 1);
}

TEST_F(LastShotDesktopTest, ChatPictureIsDrawnAgainWithTheNote)
{
    prefs->setAgentRaw(QStringLiteral("chat"));
    prefs->setChatOutputRaw(QStringLiteral("textOnImage"));
    prefs->setCopyToClipboard(true);
    backend->areas = {area({0, 0, 50, 50})};
    shoot(CaptureRequest::fullScreen());
    const QImage plain = QImage::fromData(QGuiApplication::clipboard()->mimeData()->data("image/png"));
    ASSERT_FALSE(plain.isNull());
    LogCapture log;
    service->offerNote({}, false);
    bar->onCommit(QStringLiteral("a caption below the area"));
    const QImage noted = QImage::fromData(QGuiApplication::clipboard()->mimeData()->data("image/png"));
    // The caption makes the picture taller.
    EXPECT_GT(noted.height(), plain.height());
    EXPECT_TRUE(log.contains("clipboard: chat picture drawn again with the note added afterwards"));
    EXPECT_EQ(service->shotHistory().back().clipboardChange, PasteboardWriter::ownGeneration());
}

TEST_F(LastShotDesktopTest, DeleteTakesShotsBackOneByOneAndEmptiesOnlyItsOwnClipboard)
{
    prefs->setCopyToClipboard(true);
    backend->areas = {area({0, 0, 50, 50})};
    shoot(CaptureRequest::fullScreen());
    const QString older = service->lastShot().back().url;
    shoot(CaptureRequest::fullScreen());
    const QString newer = service->lastShot().back().url;
    ASSERT_TRUE(QGuiApplication::clipboard()->mimeData()->hasFormat("image/png"));
    Toasts toasts;
    LogCapture log;

    // The bar of the last shot is closed without its note.
    service->offerNote({}, false);
    service->deleteLastShot();
    EXPECT_EQ(bar->dismissals.back(), std::make_pair(false, false));
    EXPECT_FALSE(QFileInfo::exists(newer));
    EXPECT_TRUE(inTrash(newer));
    EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasFormat("image/png"));
    EXPECT_FALSE(service->lastResult());
    EXPECT_TRUE(log.contains("last shot deleted: 1 image(s)"));

    // The user copied something since the older shot: the clipboard stays.
    foreign.copy("mine");
    service->deleteLastShot();
    // The session had nothing else left: it went to the Trash whole.
    EXPECT_FALSE(QFileInfo::exists(older));
    EXPECT_TRUE(inTrash(QFileInfo(older).path()));
    EXPECT_FALSE(QGuiApplication::clipboard()->ownsClipboard());

    service->deleteLastShot();
    EXPECT_EQ(toasts.shown, (QList<std::pair<QString, double>>{{"Last shot moved to the Trash", 2},
                                                                {"Last shot moved to the Trash", 2},
                                                                {"Nothing to delete", 2}}));
}
