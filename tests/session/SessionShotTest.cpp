// A shot of several images as one transaction of the store: the folder and
// the numbers it holds, edits landing between its images, a shot rolled
// back, what a crash leaves, and records that are never trimmed on read.
#include "StoreFixture.h"

#include "support/LogCapture.h"

namespace tolvan::test {
namespace {

using Kind = SessionStore::Error::Kind;

class SessionShotTest : public StoreFixture {
protected:
    static SessionStore::Saved add(SessionStore::Shot& shot, const QByteArray& bytes, SessionEntry entry = {})
    {
        const auto saved = shot.addImage(bytes, "webp", std::move(entry));
        EXPECT_TRUE(saved.has_value()) << (saved ? "" : saved.error().caseName().toStdString());
        return saved.value_or(SessionStore::Saved{});
    }
    // The overview of a shot: it covers the shot's other numbers.
    static SessionEntry overviewOf(const SessionStore::Shot& shot)
    {
        QList<qint64> covers;
        for (qint64 n = shot.first() + 1; n < shot.first() + shot.count(); ++n)
            covers.append(n);
        return SessionEntry{.kind = "overview", .covers = covers};
    }

    // A shot of three with its overview and its first area in.
    std::optional<SessionStore::Shot> twoOfThree()
    {
        std::expected<SessionStore::Shot, SessionStore::Error> shot = store->beginShot(3);
        if (!shot)
            return std::nullopt;
        add(*shot, "overview", overviewOf(*shot));
        add(*shot, "first area");
        return std::move(*shot);
    }

    static QList<qint64> indices(const std::optional<Session>& session)
    {
        QList<qint64> found;
        for (const SessionEntry& entry : session.value_or(Session{}).entries)
            found.append(entry.index);
        return found;
    }
    static QStringList images(const QString& folder)
    {
        return QDir(folder).entryList({"*.webp", "*.png", "*.jpg"}, QDir::Files, QDir::Name);
    }
    static QStringList markers(const QString& folder)
    {
        return QDir(folder).entryList({".shot-*"}, QDir::AllEntries | QDir::Hidden | QDir::System, QDir::Name);
    }
};

// The images of one shot go to the folder and take the numbers beginShot()
// gave, whatever happens between them: the session idling out, the agent
// reading it, another project chosen, a new session asked for.
TEST_F(SessionShotTest, AShotKeepsItsFolderAndNumbersWhateverHappensBetweenItsImages)
{
    const QString folder = save().directory;
    wait(899);
    auto shot = store->beginShot(4);
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->first(), 2);
    EXPECT_EQ(store->currentDirectory(), folder);
    EXPECT_EQ(markers(folder), QStringList{}); // nothing is written before the first image
    add(*shot, "overview", overviewOf(*shot));
    EXPECT_EQ(markers(folder), QStringList{".shot-2-5"});
    wait(30);
    markRead(folder, clock.now());
    EXPECT_EQ(add(*shot, "one").url, folder + "/03.webp");
    prefs->selectProject(temp.path() + "/other");
    EXPECT_EQ(add(*shot, "two").url, folder + "/04.webp");
    store->startNew();
    EXPECT_EQ(add(*shot, "three").url, folder + "/05.webp");
    shot->commit();
    EXPECT_EQ(indices(Session::load(folder)), (QList<qint64>{1, 2, 3, 4, 5}));
    EXPECT_EQ(markers(folder), QStringList{});
    // The new session asked for meanwhile is the next shot's.
    EXPECT_EQ(store->current(), std::nullopt);
    EXPECT_EQ(QFileInfo(save().directory).path(), temp.path() + "/other/.screenshots");

    // Without a shot, each image runs the rule on its own: the session
    // nextIndex() chose may idle out before the image comes.
    const auto next = store->nextIndex();
    ASSERT_EQ(next, 2);
    const QString chosen = store->currentDirectory();
    wait(900);
    const SessionStore::Saved alone = save();
    EXPECT_NE(alone.directory, chosen);
    EXPECT_EQ(alone.entry.index, 1);
}

// The next number is one past the highest the record, the shots in
// progress and the image files in the folder hold; no image is ever
// written over anything already there.
TEST_F(SessionShotTest, TheNextNumberIsPastTheRecordTheShotsInProgressAndTheFiles)
{
    const QString folder = save().directory;
    auto first = store->beginShot(3);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->first(), 2);
    auto second = store->beginShot(2);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->first(), 5);
    EXPECT_EQ(store->nextIndex(), 7);
    second->commit(); // nothing written: its numbers are free again
    EXPECT_EQ(store->nextIndex(), 5);
    first->rollback();
    EXPECT_EQ(store->nextIndex(), 2);

    const struct {
        const char* what;
        QString name;
        bool folder;
        qint64 next;
    } cases[] = {
        {"a stray image", "09.png", false, 10},
        {"a folder by an image's name", "12.webp", true, 13},
        {"a dangling link", "14.jpg", false, 15},
        {"no image of ours", "20.txt", false, 15},
        {"a number too long to be ours", "1234567890.webp", false, 15},
        {"a shot that never finished", ".shot-16-18", false, 19},
    };
    for (const auto& row : cases) {
        const QString path = folder + "/" + row.name;
        if (row.folder)
            ASSERT_TRUE(QDir().mkpath(path));
        else if (row.name.endsWith(".jpg"))
            ASSERT_TRUE(FileSystem::replaceSymlink(path, temp.path() + "/gone"));
        else
            put(path, "theirs");
        EXPECT_EQ(store->nextIndex(), row.next) << row.what;
    }
    EXPECT_EQ(content(folder + "/09.png"), "theirs");

    // Entries out of order: past the highest, so no number is named twice.
    Session session = *Session::load(folder);
    session.entries = {SessionEntry{.index = 25, .file = "25.webp", .capturedAt = clock.now()},
                       SessionEntry{.index = 3, .file = "03.webp", .capturedAt = clock.now()}};
    ASSERT_TRUE(store->write(session, folder));
    store = makeStore();
    EXPECT_EQ(store->nextIndex(), 26);
}

// Edits of the session land between the shot's images: the text read from
// an earlier image, a design link, a note of an image, a note without a
// screenshot, the folder moved to another project. Each stays, and the
// shot's images keep their numbers and their folder.
TEST_F(SessionShotTest, EditsLandingBetweenTheImagesOfAShotTakeNoneOfItsNumbers)
{
    enum class Edit { text, figma, note, textNote, move };
    const struct {
        const char* what;
        Edit edit;
    } cases[] = {
        {"text", Edit::text},         {"design link", Edit::figma},     {"note of an image", Edit::note},
        {"note", Edit::textNote},     {"move", Edit::move},
    };
    for (const auto& row : cases) {
        store = makeStore();
        prefs->selectProject(project);
        store->startNew();
        const SessionStore::Saved earlier = save("earlier");
        QString folder = earlier.directory;
        auto shot = store->beginShot(3);
        ASSERT_TRUE(shot) << row.what;
        add(*shot, "overview", overviewOf(*shot));

        Session expected = *Session::load(folder);
        switch (row.edit) {
        case Edit::text:
            store->setText(QString("words"), 1, folder);
            expected.entries[0].text = "words";
            break;
        case Edit::figma:
            store->setFigma("https://www.figma.com/design/x", 1, folder);
            expected.entries[0].figma = "https://www.figma.com/design/x";
            break;
        case Edit::note:
            store->setNote("too dark", 1, folder);
            expected.entries[0].note = "too dark";
            break;
        case Edit::textNote:
            ASSERT_EQ(store->addNote("between", {}), folder) << row.what;
            expected.notes = QList<TextNote>{
                TextNote{.number = 1, .createdAt = clock.now(), .afterImage = 2, .text = "between"}};
            break;
        case Edit::move: {
            const auto moved = store->move(folder, temp.path() + "/elsewhere");
            ASSERT_TRUE(moved) << row.what;
            folder = *moved;
            expected.id = QFileInfo(folder).fileName();
            expected.project = "elsewhere";
            break;
        }
        }
        const SessionStore::Saved one = add(*shot, "area one");
        const SessionStore::Saved two = add(*shot, "area two");
        shot->commit();
        EXPECT_EQ(one.directory, folder) << row.what;
        EXPECT_EQ(two.url, folder + "/04.webp") << row.what;
        expected.entries.append(one.entry);
        expected.entries.append(two.entry);
        EXPECT_EQ(Session::load(folder), expected) << row.what;
        EXPECT_EQ(store->current(), expected) << row.what;
        EXPECT_EQ(images(folder), (QStringList{"01.webp", "02.webp", "03.webp", "04.webp"})) << row.what;
        EXPECT_EQ(content(folder + "/01.webp"), "earlier") << row.what;
        EXPECT_EQ(content(folder + "/02.webp"), "overview") << row.what;
        EXPECT_EQ(content(folder + "/03.webp"), "area one") << row.what;
        EXPECT_EQ(markers(folder), QStringList{}) << row.what;
        wait(60);
    }
}

// A shot that fails takes back what it added and nothing else.
TEST_F(SessionShotTest, AShotRolledBackTakesBackOnlyWhatItAdded)
{
    const SessionStore::Saved earlier = save();
    const QString folder = earlier.directory;
    {
        auto shot = twoOfThree();
        ASSERT_TRUE(shot);
        ASSERT_TRUE(store->addNote("meanwhile", {}));
        ASSERT_TRUE(QDir().mkpath(folder + "/04.webp/inside"));
        const auto failed = shot->addImage("second area", "webp", {});
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error().kind, Kind::imageNotWritten);

        LogCapture log;
        shot->rollback();
        Session expected = earlier.session;
        expected.notes = Session::load(folder)->notes;
        ASSERT_TRUE(expected.notes);
        EXPECT_EQ(Session::load(folder), expected);
        EXPECT_EQ(store->current(), expected);
        EXPECT_EQ(images(folder), QStringList{"01.webp"});
        EXPECT_TRUE(QFileInfo(folder + "/04.webp").isDir()); // not the shot's
        EXPECT_EQ(markers(folder), QStringList{});
        EXPECT_TRUE(log.contains("session: 2 image(s) of an unfinished shot taken back from " + earlier.session.id));
    }
    ASSERT_TRUE(QDir(folder + "/04.webp").removeRecursively());
    EXPECT_EQ(store->nextIndex(), 2);

    // A folder made for the shot goes with it: "latest", the remembered
    // session and the new session asked for are what they were.
    wait(60);
    store->startNew();
    QString made;
    {
        auto shot = store->beginShot(2);
        ASSERT_TRUE(shot);
        made = store->currentDirectory();
        ASSERT_NE(made, folder);
        add(*shot, "overview", overviewOf(*shot));
        EXPECT_EQ(latest(root), QFileInfo(made).fileName());
    } // dropped while open: rolled back
    EXPECT_FALSE(QFileInfo::exists(made));
    EXPECT_EQ(latest(root), earlier.session.id);
    EXPECT_EQ(prefs->lastSessionPath(), folder);
    EXPECT_EQ(store->current(), std::nullopt);
    wait(60);
    const SessionStore::Saved fresh = save();
    EXPECT_NE(fresh.directory, folder);

    // A finished shot is not taken back.
    auto kept = store->beginShot(1);
    ASSERT_TRUE(kept);
    const SessionStore::Saved saved = add(*kept, "kept");
    kept->commit();
    kept->rollback();
    EXPECT_TRUE(QFileInfo::exists(saved.url));
    EXPECT_EQ(Session::load(saved.directory)->entries.size(), 2);
}

// When the record cannot be written back, the shot's images stay named and
// its marker stays: its numbers are not given again, and the next write of
// the folder takes the shot back.
TEST_F(SessionShotTest, AShotThatCannotBeTakenBackAtOnceIsTakenBackByTheNextWrite)
{
    const SessionStore::Saved earlier = save();
    const QString folder = earlier.directory;
    auto shot = twoOfThree();
    ASSERT_TRUE(shot);
    ASSERT_TRUE(QFile::remove(folder + "/session.md"));
    ASSERT_TRUE(QDir().mkpath(folder + "/session.md/x"));
    ASSERT_FALSE(shot->addImage("second area", "webp", {}));
    LogCapture log;
    shot->rollback();
    EXPECT_TRUE(log.contains("shot not taken back: markdownNotWritten"));
    EXPECT_EQ(indices(Session::load(folder)), (QList<qint64>{1, 2, 3}));
    EXPECT_EQ(markers(folder), QStringList{".shot-2-4"});
    EXPECT_EQ(store->nextIndex(), 5);

    ASSERT_TRUE(QDir(folder + "/session.md").removeRecursively());
    const SessionStore::Saved next = save("next");
    EXPECT_EQ(next.entry.index, 2);
    EXPECT_EQ(indices(Session::load(folder)), (QList<qint64>{1, 2}));
    EXPECT_EQ(content(folder + "/02.webp"), "next");
    EXPECT_EQ(images(folder), (QStringList{"01.webp", "02.webp"}));
    EXPECT_EQ(markers(folder), QStringList{});
}

// What a crash in the middle of a shot leaves is known by the shot's
// marker, not by missing files: reading changes nothing, and the next
// write of the folder takes the shot's entries and files back. A marker
// whose shot made it whole into the record only goes.
TEST_F(SessionShotTest, AShotLeftUnfinishedByACrashIsTakenBackByTheNextWrite)
{
    const SessionStore::Saved earlier = save();
    const QString folder = earlier.directory;
    {
        auto shot = twoOfThree();
        ASSERT_TRUE(shot);
        EXPECT_EQ(shot->first(), 2);
        // The program stops here: its store goes, the shot never ends.
        store.reset();
    }
    put(folder + "/.shot-1-1"); // its shot finished; the marker was left
    const QByteArray record = content(folder + "/session.json");
    EXPECT_EQ(indices(Session::load(folder)), (QList<qint64>{1, 2, 3}));
    EXPECT_EQ(markers(folder), (QStringList{".shot-1-1", ".shot-2-4"}));

    store = makeStore();
    EXPECT_EQ(store->sessionHere().value_or(SessionStore::Last{}).session, *Session::load(folder));
    EXPECT_EQ(store->nextIndex(), 5);
    EXPECT_EQ(content(folder + "/session.json"), record);

    LogCapture log;
    store->setText(QString("words"), 1, folder);
    EXPECT_TRUE(log.contains("session: 2 image(s) of an unfinished shot taken back from " + earlier.session.id));
    Session expected = earlier.session;
    expected.entries[0].text = "words";
    EXPECT_EQ(Session::load(folder), expected);
    EXPECT_EQ(images(folder), QStringList{"01.webp"});
    EXPECT_EQ(markers(folder), QStringList{});
    EXPECT_EQ(save("next").entry.index, 2);
}

// Images deleted by hand (or not yet shown by a slow disk) change nothing
// in the record: reading it, editing another image, adding a note and the
// next image keep every entry and note as written, and the next image takes
// the next free number rather than one the record names.
TEST_F(SessionShotTest, ARecordIsNeverTrimmedForImagesMissingOnDisk)
{
    const QString folder = save("one").directory;
    save("two");
    Session written = *Session::load(folder);
    written.entries[1].note = "too dark";
    written.entries.append(SessionEntry{.index = 5, .file = "05.webp", .capturedAt = clock.now(), .note = "keep me"});
    written.notes = QList<TextNote>{TextNote{.number = 1, .createdAt = clock.now(), .afterImage = 5, .text = "after five"}};
    ASSERT_TRUE(store->write(written, folder));
    for (const char* name : {"01.webp", "02.webp"})
        ASSERT_TRUE(QFile::remove(folder + "/" + QString(name)));
    const QByteArray record = content(folder + "/session.json");

    // A new run of the program reads the session back as it was written.
    store = makeStore();
    EXPECT_EQ(store->sessionHere().value_or(SessionStore::Last{}).session, written);
    EXPECT_EQ(store->lastSession().value_or(SessionStore::Last{}).session, written);
    EXPECT_EQ(store->nextIndex(), 6);
    EXPECT_EQ(store->current(), written);
    EXPECT_EQ(content(folder + "/session.json"), record);

    store->setText(QString("words"), 1, folder);
    ASSERT_TRUE(store->addNote("later", {}));
    const SessionStore::Saved next = save("six");
    EXPECT_EQ(next.directory, folder);
    EXPECT_EQ(next.entry.index, 6);
    EXPECT_EQ(next.url, folder + "/06.webp");

    Session expected = written;
    expected.entries[0].text = "words";
    expected.notes->append(TextNote{.number = 2, .createdAt = clock.now(), .afterImage = 5, .text = "later"});
    expected.entries.append(next.entry);
    EXPECT_EQ(Session::load(folder), expected);
}

} // namespace
} // namespace tolvan::test
