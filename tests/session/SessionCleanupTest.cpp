#include "StoreFixture.h"

#include "session/SessionCleanup.h"
#include "support/LogCapture.h"

namespace tolvan::test {
namespace {

class SessionCleanupTest : public StoreFixture {
protected:
    // A session folder with images 1..images and a read mark of the given
    // age (none: no mark).
    QString session(const QString& root, const QString& name, qint64 images, std::optional<double> readDaysAgo,
                    const QByteArray& mark = {})
    {
        const QString folder = root + "/" + name;
        EXPECT_TRUE(QDir().mkpath(folder));
        Session record{.id = name, .createdAt = clock.now().addDays(-30)};
        for (qint64 index = 1; index <= images; ++index)
            record.entries.append(SessionEntry{
                .index = index, .file = SessionEntry::fileName(index, "webp"), .capturedAt = record.createdAt});
        EXPECT_TRUE(store->write(record, folder));
        if (readDaysAgo)
            markRead(folder, clock.now().addMSecs(qint64(-*readDaysAgo * 86'400'000)), mark);
        return folder;
    }

    qint64 run(qint64 days) { return SessionCleanup::run(days, *prefs, clock, trash); }
};

TEST_F(SessionCleanupTest, ReadFoldersGoOnceTheirMarkIsOldEnough)
{
    const QString old = session(root, "2025-03-01_1000", 2, 8, "image: 2");
    const QString recent = session(root, "2025-03-02_1000", 2, 6);
    const QString grown = session(root, "2025-03-03_1000", 3, 8, "image: 2");
    const QString unread = session(root, "2025-03-04_1000", 1, std::nullopt);
    const QString exact = session(root, "2025-03-05_1000", 1, 7);
    const QString damaged = session(root, "2025-03-06_1000", 1, 8);
    put(damaged + "/session.json", "{");
    const QString foreign = root + "/notes";
    ASSERT_TRUE(QDir().mkpath(foreign));
    markRead(foreign, clock.now().addDays(-30));

    LogCapture log;
    EXPECT_EQ(run(7), 3);
    for (const QString& gone : {old, exact, damaged}) {
        EXPECT_FALSE(QFileInfo::exists(gone)) << gone.toStdString();
        EXPECT_TRUE(inTrash(gone)) << gone.toStdString();
    }
    for (const QString& kept : {recent, grown, unread, foreign})
        EXPECT_TRUE(QFileInfo::exists(kept)) << kept.toStdString();
    EXPECT_TRUE(log.contains("cleanup: 3 read folder(s) to the Trash (older than 7 day(s))"));

    LogCapture quiet;
    EXPECT_EQ(run(7), 0);
    EXPECT_TRUE(quiet.entries().filter("cleanup:").isEmpty());
}

TEST_F(SessionCleanupTest, ZeroDaysTakesEveryReadFolderButNotAFutureMark)
{
    const QString now = session(root, "a", 1, 0);
    const QString future = session(root, "b", 1, -1);
    EXPECT_EQ(run(0), 1);
    EXPECT_FALSE(QFileInfo::exists(now));
    EXPECT_TRUE(QFileInfo::exists(future));
}

TEST_F(SessionCleanupTest, AcceptedEditsNeedOnlyAnOldMark)
{
    const QString feedback = project + "/.feedback/pkg";
    ASSERT_TRUE(QDir().mkpath(feedback));
    put(feedback + "/feedback.md", "# edits");
    markRead(feedback, clock.now().addDays(-8), "image: 0");
    EXPECT_EQ(run(7), 1);
    EXPECT_TRUE(inTrash(feedback));
}

TEST_F(SessionCleanupTest, LinksAreNeverFollowedAndLatestIsRepairedWhereSomethingWent)
{
    const QString outside = session(temp.path() + "/elsewhere", "2025-03-01_0900", 1, 30);
    ASSERT_TRUE(QDir().mkpath(root));
    ASSERT_TRUE(FileSystem::replaceSymlink(root + "/2025-03-09_0900", outside));
    const QString first = session(root, "2025-03-02_0900", 1, std::nullopt);
    const QString second = session(root, "2025-03-03_0900", 1, std::nullopt);
    const QString third = session(root, "2025-03-04_0900", 1, 30);
    ASSERT_TRUE(FileSystem::replaceSymlink(root + "/latest", "2025-03-04_0900"));

    // A second root where nothing goes keeps even a broken link.
    const QString saveFolder = temp.path() + "/Pictures";
    prefs->setSaveDirectoryPath(saveFolder);
    ASSERT_TRUE(QDir().mkpath(saveFolder));
    ASSERT_TRUE(FileSystem::replaceSymlink(saveFolder + "/latest", "gone"));

    EXPECT_EQ(run(7), 1);
    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_FALSE(QFileInfo::exists(third));
    EXPECT_EQ(latest(root), "2025-03-03_0900") << "the greatest remaining name of a real session folder";
    EXPECT_EQ(latest(saveFolder), "gone");
    (void)first;
    (void)second;

    // Nothing of ours left: the link goes.
    markRead(first, clock.now().addDays(-30));
    markRead(second, clock.now().addDays(-30));
    EXPECT_EQ(run(7), 2);
    EXPECT_FALSE(FileSystem::isSymlink(root + "/latest"));
}

TEST_F(SessionCleanupTest, ALatestThatIsNoLinkIsLeftAlone)
{
    const QString read = session(root, "2025-03-01_0900", 1, 30);
    ASSERT_TRUE(QDir().mkpath(root + "/latest"));
    put(root + "/latest/session.json", "{");
    markRead(root + "/latest", clock.now().addDays(-30));
    EXPECT_EQ(run(7), 1);
    EXPECT_TRUE(QFileInfo::exists(root + "/latest/session.json"));
}

TEST_F(SessionCleanupTest, RootsFollowTheRecentProjectsThenTheCurrentOneThenTheSaveFolder)
{
    const QString a = temp.path() + "/a";
    const QString b = temp.path() + "/b";
    prefs->selectProject(a);
    prefs->selectProject(b);
    prefs->setRecentProjectsRaw(a); // the current project dropped out of the list
    prefs->setSaveDirectoryPath("/pics");
    EXPECT_EQ(SessionCleanup::roots(*prefs),
              QStringList({a + "/.screenshots", a + "/.feedback", a + "/.userfeedback", b + "/.screenshots",
                           b + "/.feedback", b + "/.userfeedback", "/pics"}));
}

} // namespace
} // namespace tolvan::test
