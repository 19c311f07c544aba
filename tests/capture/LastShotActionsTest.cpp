// The note after a shot, undoing the last shots and choosing an area to
// pin, over real sessions and the real Trash. What the clipboard does is
// checked on the desktop (LastShotDesktopTest).
#include "LastShotFixture.h"

#include "capture/ChatCopy.h"
#include "capture/LastShotActions.h"
#include "capture/ShotStatus.h"
#include "core/Clock.h"
#include "platform/Trash.h"
#include "support/LogCapture.h"

#include <QBuffer>
#include <QFile>

using namespace tolvan;
using namespace tolvan::test;

using LastShotTest = LastShotFixture;

TEST_F(LastShotTest, PinnedShotOffersTheNoteForItsLastAreaNeverTheOverview)
{
    prefs->setTriggerKeyRaw(QStringLiteral("rightCommand"));
    prefs->setTriggerIsDoubleTap(true);
    backend->areas = {area({0, 0, 50, 50}), area({60, 60, 50, 50})};
    const QRectF pinned(60, 60, 50, 50);
    service->capture(CaptureRequest::region(pinned), 0, pinned);
    ASSERT_TRUE(waitUntil([&] { return !service->isCapturing(); }));
    ASSERT_TRUE(bar->shown);
    EXPECT_EQ(bar->shownNear, pinned);
    EXPECT_EQ(bar->keyName, displayName(ModifierKey::rightCommand));

    Toasts toasts;
    bar->onCommit(QStringLiteral("  the button is cut off \n"));
    Session session = lastSession();
    ASSERT_EQ(session.entries.size(), 3); // overview, area 1, area 2
    EXPECT_EQ(session.entries[1].note, std::nullopt);
    EXPECT_EQ(session.entries[2].note, QStringLiteral("the button is cut off"));
    EXPECT_EQ(service->lastShot().back().entry.note, QStringLiteral("the button is cut off"));
    EXPECT_EQ(toasts.shown, (QList<std::pair<QString, double>>{{"Note added to the shot", 2}}));

    // Offered for a page (`first`): the first area image, not the overview.
    prefs->setTriggerIsDoubleTap(false);
    service->offerNote(pinned, true);
    EXPECT_EQ(bar->keyName, std::nullopt);
    bar->onCommit(QStringLiteral("first"));
    session = lastSession();
    EXPECT_EQ(session.entries[0].note, std::nullopt);
    EXPECT_EQ(session.entries[1].note, QStringLiteral("first"));
    EXPECT_EQ(toasts.texts().back(), QStringLiteral("Note added to the page"));
}

TEST_F(LastShotTest, DeleteReachesTwentyShotsBackAndSkipsAShotRemovedByHand)
{
    backend->areas = {area({0, 0, 50, 50})};
    for (int i = 0; i < 21; ++i) {
        if (i == 19)
            prefs->setSaveDirectoryPath(temp.path() + "/elsewhere"); // the last two in a folder of their own
        shoot(CaptureRequest::fullScreen());
    }
    ASSERT_EQ(service->shotHistory().size(), 20);
    ASSERT_TRUE(QDir(temp.path() + "/elsewhere").removeRecursively());
    Toasts toasts;

    service->deleteLastShot();
    service->deleteLastShot();
    EXPECT_EQ(toasts.texts(), (QStringList{"The last shot could not be found", "The last shot could not be found"}));
    for (int i = 0; i < 18; ++i)
        service->deleteLastShot();
    EXPECT_EQ(toasts.texts().back(), QStringLiteral("Last shot moved to the Trash"));
    service->deleteLastShot();
    EXPECT_EQ(toasts.texts().back(), QStringLiteral("Nothing to delete"));
    EXPECT_EQ(toasts.texts().count("Last shot moved to the Trash"), 18);
}

TEST_F(LastShotTest, DeleteDuringACaptureDoesNothing)
{
    backend->areas = {area({0, 0, 50, 50})};
    shoot(CaptureRequest::fullScreen());
    const QString file = service->lastShot().back().url;
    service->capture(CaptureRequest::interactive());
    ASSERT_TRUE(waitUntil([&] { return service->backend().activeOverlay() != nullptr; }));
    Toasts toasts;
    service->deleteLastShot();
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_TRUE(toasts.shown.isEmpty());
    backend->overlay->close({});
    ASSERT_TRUE(waitUntil([&] { return !service->isCapturing(); }));
}

TEST_F(LastShotTest, PinSelectionGivesTheAreaAndSavesNothing)
{
    // Chosen: the first area's global rectangle, one area only, no file.
    QFuture<std::optional<QRectF>> chosen = service->selectAreaToPin();
    ASSERT_TRUE(service->isCapturing());
    EXPECT_FALSE(service->selectAreaToPin().result()); // a second one while it runs
    ASSERT_TRUE(waitUntil([&] { return backend->overlay && !backend->overlay->closed; }));
    EXPECT_FALSE(backend->lastMultiRegion);
    backend->overlay->close({area({10, 20, 80, 40})});
    ASSERT_TRUE(waitUntil([&] { return chosen.isFinished(); }));
    EXPECT_EQ(chosen.result(), QRectF(10, 20, 80, 40));
    EXPECT_FALSE(service->isCapturing());
    EXPECT_FALSE(QDir(root()).exists());

    // Escape: none.
    chosen = service->selectAreaToPin();
    ASSERT_TRUE(waitUntil([&] { return backend->overlay && !backend->overlay->closed; }));
    backend->overlay->cancel(SelectionOverlay::CloseReason::escape);
    ASSERT_TRUE(waitUntil([&] { return chosen.isFinished(); }));
    EXPECT_EQ(chosen.result(), std::nullopt);
    EXPECT_FALSE(service->isCapturing());

    // A failed capture is logged, not dropped silently.
    LogCapture log;
    backend->failure = CaptureBackend::Error{CaptureBackend::Error::Kind::noDisplay, {}};
    chosen = service->selectAreaToPin();
    ASSERT_TRUE(waitUntil([&] { return chosen.isFinished(); }));
    EXPECT_EQ(chosen.result(), std::nullopt);
    EXPECT_TRUE(log.contains("failed: noDisplay"));
    EXPECT_FALSE(service->isCapturing());

    // Refused without the screen permission.
    allowed = false;
    EXPECT_EQ(service->selectAreaToPin().result(), std::nullopt);
    EXPECT_FALSE(service->isCapturing());
}

// The actions on their own, over a session written here: no capture
// service, no backend.
TEST(LastShotActionsAlone, KeepTwentyShotsNoteTheLastAndUndoItUnlessCapturing)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    Preferences prefs(temp.path() + "/settings.ini");
    prefs.setSaveDirectoryPath(temp.path() + "/shots");
    prefs.setCopyToClipboard(false);
    const Trash trash{};
    SessionStore sessions(prefs, Clock::system(), trash);
    ShotStatus status;
    ChatCopy chat(prefs, status, nullptr);
    LastShotActions last(sessions, prefs, status, chat);
    RecordingBar* bar = nullptr;
    last.setNoteBarMaker([&bar] {
        auto made = std::make_unique<RecordingBar>();
        bar = made.get();
        return made;
    });

    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "PNG"));
    QList<SessionStore::Saved> images;
    for (int i = 0; i < 21; ++i) {
        const std::expected<SessionStore::Saved, SessionStore::Error> saved =
            sessions.addImage(png, QStringLiteral("png"), SessionEntry{});
        ASSERT_TRUE(saved) << i;
        images.append(*saved);
        last.saved({*saved}, std::nullopt);
    }
    ASSERT_EQ(last.shotHistory().size(), LastShotActions::historyLimit);
    EXPECT_EQ(last.shotHistory().front().indices, QList<qint64>{images[1].entry.index});
    EXPECT_EQ(last.lastShot(), QList<SessionStore::Saved>{images.back()});

    // A note given afterwards lands in the last image's entry.
    last.offerNote(QRectF(10, 10, 40, 30), false);
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->shown);
    Toasts toasts;
    bar->onCommit(QStringLiteral("  the header is cut  "));
    const std::optional<Session> session = Session::load(images.back().directory);
    ASSERT_TRUE(session);
    EXPECT_EQ(session->entries.back().note, QStringLiteral("the header is cut"));
    EXPECT_EQ(toasts.texts(), QStringList{"Note added to the shot"});

    // Nothing is undone while a capture runs; afterwards the last shot goes
    // to the Trash and the result it left is forgotten.
    const QString file = images.back().url;
    status.setLastResult(ShotStatus::Saved{file, QSize(40, 30), png.size(), 0});
    status.setCapturing(true);
    last.deleteLastShot();
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_EQ(last.shotHistory().size(), LastShotActions::historyLimit);
    status.setCapturing(false);
    last.deleteLastShot();
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(inTrash(file));
    EXPECT_FALSE(status.lastResult());
    EXPECT_EQ(last.shotHistory().size(), LastShotActions::historyLimit - 1);
    EXPECT_EQ(toasts.texts().back(), QStringLiteral("Last shot moved to the Trash"));
}
