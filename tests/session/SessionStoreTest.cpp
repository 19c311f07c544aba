#include "../platform/SyncLog.h"
#include "StoreFixture.h"

#include "core/AppMode.h"
#include "support/LogCapture.h"

TOLVAN_SYNC_LOG_INTERPOSERS()

namespace tolvan::test {
namespace {

using Kind = SessionStore::Error::Kind;

// The kind of a failure; none for a success.
template <typename T>
std::optional<Kind> failureOf(const std::expected<T, SessionStore::Error>& result)
{
    return result ? std::nullopt : std::optional<Kind>(result.error().kind);
}

// 09:00 UTC is 14:30 in the fixture's zone (UTC+05:30).
const QString base = "2025-03-14_1430";

class SessionStoreTest : public StoreFixture {};

TEST_F(SessionStoreTest, SavesNumberedImagesWithSessionFilesAndLatest)
{
    wait(0.7); // a fraction of a second that session.json cannot keep
    const SessionStore::Saved first = save("one", "webp", SessionEntry{.app = "Firefox", .pixelWidth = 640});
    const SessionStore::Saved second = save("two", "png");

    const QString folder = root + "/" + base;
    EXPECT_EQ(first.directory, folder);
    EXPECT_EQ(first.url, folder + "/01.webp");
    EXPECT_EQ(second.url, folder + "/02.png");
    EXPECT_EQ(content(folder + "/01.webp"), "one");
    EXPECT_EQ(first.entry.index, 1);
    EXPECT_EQ(first.entry.app, "Firefox");
    EXPECT_EQ(first.entry.pixelWidth, 640);
    EXPECT_EQ(first.entry.capturedAt, QDateTime(QDate(2025, 3, 14), QTime(9, 0), Qt::UTC));

    // What is in memory is exactly what a reader gets back from disk.
    const std::optional<Session> onDisk = Session::load(folder);
    ASSERT_TRUE(onDisk);
    EXPECT_EQ(store->current(), onDisk);
    EXPECT_EQ(second.session, *onDisk);
    EXPECT_EQ(onDisk->id, base);
    EXPECT_EQ(onDisk->project, "shop");
    EXPECT_EQ(onDisk->entries.size(), 2);
    EXPECT_TRUE(QFileInfo(folder + "/session.md").isFile());
    EXPECT_EQ(store->currentDirectory(), folder);
    EXPECT_EQ(latest(root), base); // the bare name, relative
    EXPECT_EQ(prefs->lastSessionPath(), folder);
    EXPECT_TRUE(content(root + "/.gitignore").split('\n').contains("*"));
    EXPECT_EQ(store->property("current").value<std::optional<Session>>(), onDisk);
}

TEST_F(SessionStoreTest, NewFoldersNeverReuseANameTakenByAnything)
{
    // A folder of someone else's, and a file, on the names the minute gives.
    ASSERT_TRUE(QDir().mkpath(root + "/" + base));
    put(root + "/.gitignore", "mine\n");
    put(root + "/" + base + "-3");
    save();
    store->startNew();
    save();
    store->startNew();
    save();
    EXPECT_EQ(folders(root), QStringList({base, base + "-2", base + "-4", base + "-5"}));
    EXPECT_EQ(latest(root), base + "-5");
    EXPECT_EQ(content(root + "/.gitignore"), "mine\n");
    EXPECT_FALSE(QFileInfo::exists(root + "/" + base + "/session.json"));
}

TEST_F(SessionStoreTest, OnlyAScreenshotsRootGetsItsOwnIgnoreFile)
{
    prefs->selectProject(std::nullopt);
    const QString saveFolder = temp.path() + "/Pictures/Tolvan";
    prefs->setSaveDirectoryPath(saveFolder);
    const SessionStore::Saved saved = save();
    EXPECT_EQ(saved.directory, saveFolder + "/" + base);
    EXPECT_FALSE(saved.session.project.has_value());
    EXPECT_FALSE(QFileInfo::exists(saveFolder + "/.gitignore"));
}

TEST_F(SessionStoreTest, IdleLimitIsNineHundredSeconds)
{
    const struct {
        double idle;
        bool continues;
    } cases[] = {{1, true}, {899.9, true}, {900, false}, {3600, false}};
    for (const auto& row : cases) {
        store = makeStore();
        store->startNew();
        const QString first = save().directory;
        wait(row.idle);
        const QString next = save().directory;
        EXPECT_EQ(next == first, row.continues) << row.idle;
        wait(60); // the next row starts in another minute
    }
}

TEST_F(SessionStoreTest, ASessionTheAgentReadEndsAndIsCountedOnce)
{
    const QString first = save().directory;
    const QDateTime readAt = clock.now().addSecs(-30);
    markRead(first, readAt, "image: 1");
    LogCapture log;
    wait(5);
    const SessionStore::Saved next = save();
    EXPECT_NE(next.directory, first);
    EXPECT_EQ(next.entry.index, 1);
    EXPECT_TRUE(log.contains("session: " + base + " was read by the agent — starting a new one"));
    EXPECT_EQ(counted, QList<QDateTime>{readAt});
    EXPECT_TRUE(QFileInfo::exists(first + "/.counted"));

    // A mark that no longer covers the session does not end it.
    markRead(next.directory, clock.now(), "image: 0");
    EXPECT_EQ(save().directory, next.directory);
    EXPECT_EQ(counted.size(), 1);
}

TEST_F(SessionStoreTest, AReadMarkDatedInTheFutureCountsToday)
{
    const QString first = save().directory;
    markRead(first, clock.now().addDays(3));
    save();
    EXPECT_EQ(counted, QList<QDateTime>{clock.now()});
}

TEST_F(SessionStoreTest, WithoutACounterNothingIsCountedOrMarked)
{
    store->setSeriesCounter({});
    const QString first = save().directory;
    markRead(first, clock.now());
    save();
    EXPECT_FALSE(QFileInfo::exists(first + "/.counted"));
}

TEST_F(SessionStoreTest, AReadSessionLeftIdleIsStillCounted)
{
    const QString first = save().directory;
    markRead(first, clock.now());
    wait(2000);
    EXPECT_NE(save().directory, first);
    EXPECT_EQ(counted.size(), 1);
}

TEST_F(SessionStoreTest, AfterARestartTheLatestSessionIsResumedWhileFreshAndUnread)
{
    const QString first = save().directory;
    wait(600);
    store = makeStore();
    LogCapture log;
    EXPECT_EQ(store->nextIndex(), 2);
    EXPECT_EQ(store->currentDirectory(), first);
    EXPECT_TRUE(log.contains("session: resuming " + base));

    // Idle too long: a new folder, the old one counted first when read.
    markRead(first, clock.now());
    store = makeStore();
    wait(900);
    EXPECT_EQ(store->nextIndex(), 1);
    EXPECT_NE(store->currentDirectory(), first);
    EXPECT_EQ(counted.size(), 1);
}

TEST_F(SessionStoreTest, StartNewAsksForANewFolderOnlyInBuildMode)
{
    const QString first = save().directory;
    LogCapture log;
    store->startNew();
    EXPECT_FALSE(store->current());
    EXPECT_TRUE(log.contains("session: new one requested"));
    EXPECT_NE(save().directory, first);

    prefs->setMode(AppMode::review);
    const QString draft = save().directory;
    EXPECT_EQ(draft, XdgPaths::supportDir() + "/Review/Drafts/none/" + base);
    store->startNew();
    wait(7200); // a draft has no idle limit and no read test
    markRead(draft, clock.now());
    EXPECT_EQ(save().directory, draft);
    // Not remembered as the last session in review mode.
    EXPECT_NE(prefs->lastSessionPath(), draft);
}

TEST_F(SessionStoreTest, AFolderRemovedMeanwhileEndsTheSession)
{
    const QString first = save().directory;
    ASSERT_TRUE(QDir(first).removeRecursively());
    const SessionStore::Saved next = save();
    EXPECT_EQ(next.entry.index, 1);
    EXPECT_TRUE(QFileInfo::exists(next.url));
}

TEST_F(SessionStoreTest, FailedWritesLeaveTheStoreAsItWas)
{
    const SessionStore::Saved first = save();
    int announced = 0;
    QObject::connect(store.get(), &SessionStore::currentChanged, [&] { ++announced; });

    // The image's own name is taken by a folder after its number was given.
    {
        auto shot = store->beginShot(1);
        ASSERT_TRUE(shot);
        ASSERT_TRUE(QDir().mkpath(first.directory + "/" + SessionEntry::fileName(shot->first(), "webp")));
        const auto failed = shot->addImage("x", "webp", {});
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error().kind, Kind::imageNotWritten);
        EXPECT_EQ(Session::load(first.directory), first.session);
    }

    // session.md cannot be replaced.
    ASSERT_TRUE(QFile::remove(first.directory + "/session.md"));
    ASSERT_TRUE(QDir().mkpath(first.directory + "/session.md/inside"));
    const auto failed = store->addImage("x", "png", {});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, Kind::markdownNotWritten);
    EXPECT_EQ(store->current(), first.session);
    EXPECT_EQ(announced, 0);
    EXPECT_FALSE(failed.error().message().isEmpty());

    // The root cannot be made: a file stands where it goes.
    prefs->selectProject(temp.path() + "/blocked");
    ASSERT_TRUE(QDir().mkpath(temp.path() + "/blocked"));
    put(temp.path() + "/blocked/.screenshots");
    const auto index = store->nextIndex();
    ASSERT_FALSE(index);
    EXPECT_EQ(index.error().kind, Kind::rootNotMade);
}

TEST_F(SessionStoreTest, ASessionFileLinkedOutsideIsNotWrittenThrough)
{
    const SessionStore::Saved first = save();
    const QString outside = temp.path() + "/outside.json";
    put(outside, "keep");
    ASSERT_TRUE(QFile::remove(first.directory + "/session.md"));
    ASSERT_TRUE(QFile::link(outside, first.directory + "/session.md"));
    const auto failed = store->addImage("x", "webp", {});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, Kind::linkedOutside);
    EXPECT_EQ(content(outside), "keep");
}

TEST_F(SessionStoreTest, AScreenshotsFolderLinkedOutOfTheProjectIsRefused)
{
    // A cloned project whose .screenshots leads out of it: the user's screens
    // would land wherever it points.
    const QString outside = temp.path() + "/outside";
    ASSERT_TRUE(QDir().mkpath(outside));
    ASSERT_TRUE(QFile::link(outside, root));
    auto failed = store->addImage("x", "webp", {});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, Kind::linkedOutside);
    EXPECT_EQ(failureOf(store->nextIndex()), Kind::linkedOutside);
    EXPECT_EQ(failureOf(store->addNote("note", {})), Kind::linkedOutside);
    EXPECT_TRUE(QDir(outside).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));

    // Leading to another folder of the same project is the user's own
    // arrangement.
    ASSERT_TRUE(QFile::remove(root));
    ASSERT_TRUE(QDir().mkpath(project + "/shots"));
    ASSERT_TRUE(QFile::link(project + "/shots", root));
    EXPECT_TRUE(QFileInfo::exists(project + "/shots/" + QFileInfo(save().directory).fileName() + "/01.webp"));

    // A session folder of the root replaced by a link to the outside.
    store = makeStore();
    const SessionStore::Saved saved = save();
    ASSERT_TRUE(QDir(saved.directory).removeRecursively());
    ASSERT_TRUE(QFile::link(outside, saved.directory));
    Session session = saved.session;
    EXPECT_EQ(failureOf(store->write(session, saved.directory)), Kind::linkedOutside);
    EXPECT_TRUE(QDir(outside).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
}

TEST_F(SessionStoreTest, AnImageIsOnTheDiskBeforeTheRecordNamesIt)
{
    SyncLog syncs;
    const SessionStore::Saved first = save();
    // The new session folder's own name is flushed before anything in it.
    const qsizetype folderMade = syncs.find(root);
    ASSERT_GE(folderMade, 0);
    EXPECT_LT(folderMade, syncs.find(first.url));

    const SessionStore::Saved second = save("two");
    const QString folder = second.directory;
    const qsizetype image = syncs.find(second.url);
    ASSERT_GE(image, 0) << "the image's bytes were never flushed";
    const qsizetype imageName = syncs.find(folder, image + 1);
    ASSERT_GT(imageName, image) << "the image's name was not flushed";
    const qsizetype record = syncs.find(folder + "/session.json", imageName);
    EXPECT_GT(record, imageName) << "the record was flushed before the image it names";
    EXPECT_GT(syncs.find(folder + "/session.md", imageName), imageName);
    EXPECT_GT(syncs.find(folder, record + 1), record) << "the record's name was not flushed";
}

TEST_F(SessionStoreTest, LeftoversOfInterruptedWritesGoOnceAMinuteOld)
{
    const SessionStore::Saved saved = save();
    const QString folder = saved.directory;
    enum class Made { file, link, folder };
    const struct {
        QString where;
        QString name;
        Made made;
        qint64 age;
        bool goes;
    } cases[] = {
        // Replacing "latest" goes through a hidden link beside it.
        {root, ".latest.1xrbo4u156ke1", Made::link, 61, true},
        {root, ".latest.wgnt6q46od53", Made::link, 59, false},
        {root, ".latest.keep", Made::file, 600, false},
        {root, ".latest.Mine", Made::link, 600, false},
        // Earlier versions wrote the session files through temporaries.
        {folder, "session.json.aB3dE9", Made::file, 61, true},
        {folder, "session.md.Zq81xY", Made::file, 600, true},
        {folder, "session.json.backup", Made::file, 600, false},
        {folder, "session.json.aB3dE9x", Made::file, 600, false},
        {folder, "session.json.Xy12Zq", Made::file, 30, false},
        // This version's temporaries.
        {folder, ".session.md.tmp-0123456789", Made::file, 61, true},
        {folder, ".02.webp.tmp-abcdefghij", Made::file, 3600, true},
        {folder, ".02.webp.tmp-abcdefghik", Made::folder, 3600, false},
        {folder, ".02.webp.tmp-abcdefghim", Made::file, 10, false},
        {folder, "notes.txt", Made::file, 3600, false},
    };
    for (const auto& row : cases) {
        const QString path = row.where + "/" + row.name;
        if (row.made == Made::file)
            put(path, "x");
        else if (row.made == Made::link)
            ASSERT_TRUE(FileSystem::replaceSymlink(path, "gone"));
        else
            ASSERT_TRUE(QDir().mkpath(path));
        ASSERT_TRUE(FileSystem::setModified(path, clock.now().addSecs(-row.age)));
    }
    save();
    for (const auto& row : cases)
        EXPECT_EQ(existsAny(row.where + "/" + row.name), !row.goes) << row.name.toStdString();
}

TEST_F(SessionStoreTest, UnusableLatestLinksAreIgnored)
{
    const QString first = save().directory;
    // A session folder outside the root, fresh and unread.
    const QString outside = temp.path() + "/x";
    ASSERT_TRUE(QDir().mkpath(outside));
    ASSERT_TRUE(QFile::copy(first + "/session.json", outside + "/session.json"));
    ASSERT_TRUE(FileSystem::replaceSymlink(root + "/alias", base));
    put(root + "/plain");

    for (const QString& destination : {QString("../x"), QString(outside), QString("."), QString(".."),
                                       QString("alias"), QString("plain"), QString("missing")}) {
        ASSERT_TRUE(FileSystem::replaceSymlink(root + "/latest", destination));
        store = makeStore();
        ASSERT_TRUE(store->nextIndex());
        EXPECT_NE(store->currentDirectory(), first) << destination.toStdString();
        EXPECT_NE(store->currentDirectory(), outside) << destination.toStdString();
        wait(60);
    }
    EXPECT_EQ(content(outside + "/session.json"), content(first + "/session.json"));
}

TEST_F(SessionStoreTest, ALatestThatIsNoLinkIsNeverReplaced)
{
    ASSERT_TRUE(QDir().mkpath(root + "/latest"));
    put(root + "/latest/keep.txt", "mine");
    const SessionStore::Saved saved = save();
    // No usable link, so the newest session answers; no link replaces the folder.
    const auto here = store->sessionHere();
    ASSERT_TRUE(here);
    EXPECT_EQ(here->dir, saved.directory);
    EXPECT_EQ(content(root + "/latest/keep.txt"), "mine");
    EXPECT_FALSE(FileSystem::isSymlink(root + "/latest"));
}

TEST_F(SessionStoreTest, SessionHereRepairsABrokenLinkButNeverStandsInForAnEmptySession)
{
    const SessionStore::Saved first = save();
    wait(60);
    store->startNew();
    const SessionStore::Saved second = save();

    ASSERT_TRUE(FileSystem::replaceSymlink(root + "/latest", "gone"));
    LogCapture log;
    const auto here = store->sessionHere();
    ASSERT_TRUE(here);
    EXPECT_EQ(here->dir, second.directory);
    EXPECT_EQ(latest(root), QFileInfo(second.directory).fileName());
    EXPECT_TRUE(log.contains("session: latest pointed at a missing folder — relinked to " + here->session.id));

    // An empty session named by the link is the answer: none.
    store->startNew();
    ASSERT_TRUE(store->nextIndex());
    Session empty = *store->current();
    ASSERT_TRUE(store->write(empty, store->currentDirectory()));
    ASSERT_TRUE(FileSystem::replaceSymlink(root + "/latest", empty.id));
    EXPECT_EQ(store->sessionHere(), std::nullopt);
    EXPECT_EQ(latest(root), empty.id);
}

TEST_F(SessionStoreTest, LastSessionIsTheRememberedFolderEvenInAnotherProject)
{
    const SessionStore::Saved first = save();
    prefs->selectProject(temp.path() + "/other");
    const auto last = store->lastSession();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->dir, first.directory);
    EXPECT_EQ(last->session, first.session);

    prefs->setLastSessionPath({});
    EXPECT_EQ(store->lastSession(), std::nullopt); // the other project has no "latest"
}

TEST_F(SessionStoreTest, DamagedOrFutureSessionFilesInLatest)
{
    const QString first = save().directory;
    put(first + "/session.json", "{\"id\": 7}");
    store = makeStore();
    ASSERT_TRUE(store->nextIndex());
    EXPECT_NE(store->currentDirectory(), first);
    EXPECT_EQ(store->sessionHere(), std::nullopt);

    // A session dated ahead of the clock counts as active: it is resumed.
    wait(60);
    store->startNew();
    const SessionStore::Saved second = save();
    Session future = second.session;
    future.entries.first().capturedAt = clock.now().addYears(1);
    ASSERT_TRUE(store->write(future, second.directory));
    store = makeStore();
    wait(5000);
    EXPECT_EQ(store->nextIndex(), 2);
    EXPECT_EQ(store->currentDirectory(), second.directory);
}

TEST_F(SessionStoreTest, CurrentAnnouncesItsChanges)
{
    int announced = 0;
    QObject::connect(store.get(), &SessionStore::currentChanged, [&] { ++announced; });
    save();
    EXPECT_EQ(announced, 1);
    store->startNew();
    EXPECT_EQ(announced, 2);
    store->startNew();
    EXPECT_EQ(announced, 2);
}

} // namespace
} // namespace tolvan::test
