#include "../platform/SyncLog.h"
#include "StoreFixture.h"

#include "core/AppMode.h"
#include "support/LogCapture.h"

namespace tolvan::test {
namespace {

class SessionDraftsTest : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        // The support folder is the whole test program's: start clean.
        ASSERT_TRUE(QDir(XdgPaths::supportDir() + "/Review").removeRecursively());
        prefs->setMode(AppMode::review);
        prefs->setCurrentInviteIdProvider([this] { return recipient; });
    }

    // The draft without a recipient: 01 an overview of 02 and 03, each with
    // a note, and two notes without a screenshot.
    SessionStore::Saved earlierDraft()
    {
        recipient.reset();
        save("ov", "png", SessionEntry{.note = "whole page", .kind = "overview", .covers = QList<qint64>{2, 3}});
        save("two", "webp", SessionEntry{.note = "too dark"});
        store->addNote("first", {});
        store->addNote("second", "Firefox");
        const SessionStore::Saved last = save("three", "jpg");
        return last;
    }

    const QString none = XdgPaths::supportDir() + "/Review/Drafts/none";
    const QString sent = XdgPaths::supportDir() + "/Review/Sent";
    std::optional<QString> recipient;
};

TEST_F(SessionDraftsTest, UnaddressedCountsShotsAndNotes)
{
    EXPECT_EQ(store->unaddressed(), std::nullopt);
    earlierDraft();
    EXPECT_EQ(store->unaddressed(), (SessionStore::Waiting{.shots = 2, .notes = 3}));

    // Only an overview and no note: nothing to show, but not none.
    ASSERT_TRUE(QDir(none).removeRecursively());
    store->startNew();
    save("ov", "png", SessionEntry{.kind = "overview"});
    EXPECT_EQ(store->unaddressed(), (SessionStore::Waiting{.shots = 0, .notes = 0}));
}

TEST_F(SessionDraftsTest, CarryingRenumbersIntoTheRecipientsDraft)
{
    // An older draft in "none" that "latest" does not name.
    ASSERT_TRUE(QDir().mkpath(none + "/2025-03-01_0800"));
    ASSERT_TRUE(store->write(Session{.id = "2025-03-01_0800", .createdAt = clock.now().addDays(-13)},
                             none + "/2025-03-01_0800"));
    const SessionStore::Saved source = earlierDraft();

    recipient = "4f2a9c01";
    wait(60);
    for (int i = 0; i < 5; ++i)
        save();
    for (int i = 0; i < 4; ++i)
        store->addNote("mine", {});
    const QString draft = store->currentDirectory();

    LogCapture log;
    int announced = 0;
    QObject::connect(store.get(), &SessionStore::changed, [&] { ++announced; });
    const auto carried = store->carryUnaddressed();
    ASSERT_TRUE(carried) << carried.error().caseName().toStdString();
    EXPECT_EQ(*carried, 2);
    EXPECT_TRUE(log.contains("review: 2 earlier shot(s) added to the recipient's draft"));
    EXPECT_EQ(announced, 1);

    const Session session = *Session::load(draft);
    ASSERT_EQ(session.entries.size(), 8);
    const SessionEntry& overview = session.entries[5];
    EXPECT_EQ(overview.index, 6);
    EXPECT_EQ(overview.file, "06.png");
    EXPECT_EQ(overview.covers, (QList<qint64>{7, 8}));
    EXPECT_EQ(session.entries[6].file, "07.webp");
    EXPECT_EQ(session.entries[7].file, "08.jpg");
    EXPECT_EQ(content(draft + "/06.png"), "ov");
    EXPECT_EQ(content(draft + "/08.jpg"), "three");
    ASSERT_EQ(session.notes->size(), 6);
    EXPECT_EQ(session.notes->at(4).number, 5);
    EXPECT_EQ(session.notes->at(4).afterImage, 2 + 5);
    EXPECT_EQ(session.notes->at(5).number, 6);
    EXPECT_EQ(session.notes->at(5).app, "Firefox");
    EXPECT_EQ(latest(XdgPaths::supportDir() + "/Review/Drafts/4f2a9c01"), session.id);

    // Only the carried draft leaves "none"; its link finds the other one.
    EXPECT_FALSE(QFileInfo::exists(source.directory));
    EXPECT_EQ(folders(none), QStringList{"2025-03-01_0800"});
    EXPECT_EQ(latest(none), "2025-03-01_0800");
    EXPECT_EQ(store->unaddressed(), std::nullopt);
}

TEST_F(SessionDraftsTest, CarriedCopiesAreOnTheDiskBeforeTheEarlierDraftGoes)
{
    const SessionStore::Saved source = earlierDraft();
    recipient = "4f2a9c01";
    SyncLog syncs;
    syncs.probe = [&] { return QFileInfo::exists(source.directory + "/02.webp"); };
    ASSERT_TRUE(store->carryUnaddressed());
    EXPECT_FALSE(QFileInfo::exists(source.directory));
    const QString drafts = XdgPaths::supportDir() + "/Review/Drafts/4f2a9c01";
    const QString draft = drafts + "/" + latest(drafts);
    for (const QString& item : {draft + "/01.png", draft + "/02.webp", draft + "/03.jpg", draft + "/session.json", draft})
        EXPECT_TRUE(syncs.flushedWhileProbeHeld(item)) << item.toStdString();
}

TEST_F(SessionDraftsTest, NothingIsCarriedWithoutARecipient)
{
    const SessionStore::Saved source = earlierDraft();
    for (const std::optional<QString>& id : {std::optional<QString>(), std::optional<QString>("")}) {
        recipient = id;
        EXPECT_EQ(store->carryUnaddressed(), 0);
        EXPECT_EQ(Session::load(source.directory), source.session);
    }
}

// An invite may be accepted while the app is in build mode: the earlier
// shots still go to that recipient's draft.
TEST_F(SessionDraftsTest, CarryingWorksInBuildModeToo)
{
    const SessionStore::Saved source = earlierDraft();
    recipient = "4f2a9c01";
    prefs->setMode(AppMode::build);
    const auto carried = store->carryUnaddressed();
    ASSERT_TRUE(carried);
    EXPECT_EQ(*carried, 2);
    EXPECT_FALSE(QFileInfo::exists(source.directory));
    const QString drafts = XdgPaths::supportDir() + "/Review/Drafts/4f2a9c01";
    const auto session = Session::load(drafts + "/" + latest(drafts));
    ASSERT_TRUE(session);
    EXPECT_EQ(session->entries.size(), 3);
}

TEST_F(SessionDraftsTest, NotesAloneAreCarriedAsNoShots)
{
    const QString source = *store->addNote("only words", {});
    recipient = "4f2a9c01";
    EXPECT_EQ(store->carryUnaddressed(), 0);
    EXPECT_FALSE(QFileInfo::exists(source));
    const auto here = store->sessionHere();
    ASSERT_TRUE(here);
    EXPECT_EQ(here->session.notes->first().text, "only words");
}

TEST_F(SessionDraftsTest, AFailedCopyLeavesTheRecipientsDraftAsItWas)
{
    const SessionStore::Saved source = earlierDraft();
    ASSERT_TRUE(QFile::remove(source.directory + "/02.webp"));
    recipient = "4f2a9c01";
    const QString root = XdgPaths::supportDir() + "/Review/Drafts/4f2a9c01";

    // Into a new draft: not even the folder stays.
    auto carried = store->carryUnaddressed();
    ASSERT_FALSE(carried);
    EXPECT_EQ(carried.error().kind, SessionStore::Error::Kind::imageNotCopied);
    EXPECT_EQ(folders(root), QStringList());

    // Into an existing draft: its files and record are untouched.
    const SessionStore::Saved mine = save("mine");
    carried = store->carryUnaddressed();
    ASSERT_FALSE(carried);
    EXPECT_EQ(QDir(mine.directory).entryList(QDir::Files), (QStringList{"01.webp", "session.json", "session.md"}));
    EXPECT_EQ(Session::load(mine.directory), mine.session);
    EXPECT_EQ(Session::load(source.directory), source.session);
}

TEST_F(SessionDraftsTest, ArchivingMovesTheDraftUnderAFreeNameAndForgetsIt)
{
    recipient = "4f2a9c01";
    const SessionStore::Saved draft = save();
    const QString name = draft.session.id;
    ASSERT_TRUE(QDir().mkpath(sent + "/" + name));
    // A draft whose content last changed long ago.
    ASSERT_TRUE(FileSystem::setModified(draft.directory, clock.now().addDays(-40)));

    const std::optional<QString> archive = store->archiveDraft(draft.directory);
    EXPECT_EQ(archive, sent + "/" + name + "-2");
    EXPECT_EQ(content(*archive + "/01.webp"), "image");
    EXPECT_EQ(FileSystem::modified(*archive), clock.now());
    EXPECT_EQ(store->current(), std::nullopt);
    EXPECT_FALSE(FileSystem::isSymlink(QFileInfo(draft.directory).path() + "/latest"));

    LogCapture log;
    EXPECT_EQ(store->archiveDraft(draft.directory), std::nullopt);
    EXPECT_TRUE(log.contains("draft not archived: system 2"));
}

TEST_F(SessionDraftsTest, ArchivingWhatWasSentLeavesLaterShotsAndNotesInTheDraft)
{
    recipient = "4f2a9c01";
    save("one");
    store->addNote("sent note", {});
    const SessionStore::Saved two = save("two");
    // Saved while the package was on its way.
    save("three");
    store->addNote("later note", {});
    const QString draft = two.directory;

    const std::optional<QString> archive = store->archiveSent(draft, {1, 2}, {1});
    ASSERT_TRUE(archive);
    const Session gone = *Session::load(*archive);
    ASSERT_EQ(gone.entries.size(), 2);
    EXPECT_EQ(content(*archive + "/02.webp"), "two");
    ASSERT_EQ(gone.notes->size(), 1);
    EXPECT_EQ(gone.notes->first().text, "sent note");
    EXPECT_EQ(FileSystem::modified(*archive), clock.now());

    const Session kept = *Session::load(draft);
    ASSERT_EQ(kept.entries.size(), 1);
    EXPECT_EQ(kept.entries.first().file, "03.webp");
    EXPECT_EQ(content(draft + "/03.webp"), "three");
    EXPECT_FALSE(QFileInfo::exists(draft + "/01.webp"));
    ASSERT_EQ(kept.notes->size(), 1);
    EXPECT_EQ(kept.notes->first().text, "later note");
    EXPECT_EQ(store->sessionHere()->dir, draft);

    // Nothing later: the whole draft goes, as archiveDraft() moves it.
    const std::optional<QString> rest = store->archiveSent(draft, {3}, {2});
    ASSERT_TRUE(rest);
    EXPECT_FALSE(QFileInfo::exists(draft));
    EXPECT_EQ(content(*rest + "/03.webp"), "three");
}

TEST_F(SessionDraftsTest, ArchivesOlderThanThirtyDaysArePruned)
{
    for (const int days : {31, 29}) {
        const QString item = sent + QString("/old-%1").arg(days);
        ASSERT_TRUE(QDir().mkpath(item + "/inside"));
        ASSERT_TRUE(FileSystem::setModified(item, clock.now().addDays(-days)));
    }
    store->pruneSent();
    EXPECT_EQ(folders(sent), QStringList{"old-29"});
}

TEST_F(SessionDraftsTest, ClearingTrashesTheDraftAndSaysSoEvenAfterAFailure)
{
    recipient = "4f2a9c01";
    const SessionStore::Saved draft = save();
    LogCapture log;
    store->clearDraft(draft.directory);
    EXPECT_TRUE(inTrash(draft.directory));
    EXPECT_EQ(store->current(), std::nullopt);
    EXPECT_TRUE(log.contains("draft cleared"));

    LogCapture again;
    store->clearDraft(draft.directory);
    EXPECT_TRUE(again.contains("draft not cleared: system 2"));
    EXPECT_TRUE(again.contains("draft cleared"));
}

} // namespace
} // namespace tolvan::test
