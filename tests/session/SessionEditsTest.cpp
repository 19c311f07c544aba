#include "StoreFixture.h"

#include "support/LogCapture.h"

namespace tolvan::test {
namespace {

class SessionEditsTest : public StoreFixture {
protected:
    // A saved session with images of the given indices.
    SessionStore::Saved sessionWith(const QList<qint64>& indices)
    {
        SessionStore::Saved saved;
        for (qint64 index = 1; index <= indices.last(); ++index)
            saved = save(QByteArray::number(index));
        Session session = saved.session;
        QList<SessionEntry> kept;
        for (const SessionEntry& entry : session.entries)
            if (indices.contains(entry.index))
                kept.append(entry);
        session.entries = kept;
        EXPECT_TRUE(store->write(session, saved.directory));
        saved.session = session;
        store = makeStore(); // the edited file is what the next store finds
        return saved;
    }

    Session onDisk(const QString& folder) { return Session::load(folder).value_or(Session{}); }
};

TEST_F(SessionEditsTest, NotesWithoutAScreenshotAreNumberedAfterTheLastImage)
{
    LogCapture log;
    const auto folder = store->addNote("  check the footer ", "Firefox");
    ASSERT_TRUE(folder);
    const Session first = onDisk(*folder);
    ASSERT_TRUE(first.notes);
    EXPECT_EQ(first.notes->first().number, 1);
    EXPECT_EQ(first.notes->first().afterImage, 0);
    EXPECT_EQ(first.notes->first().text, "  check the footer "); // as typed
    EXPECT_EQ(first.notes->first().app, "Firefox");
    EXPECT_TRUE(log.contains("note 1 without a screenshot in " + first.id + ": 19 chars"));
    EXPECT_EQ(store->current(), first);
    EXPECT_EQ(latest(root), first.id);
    EXPECT_EQ(prefs->lastSessionPath(), *folder);

    const SessionStore::Saved saved = sessionWith({1, 2, 5});
    const auto second = store->addNote("🇸🇪 ok", std::nullopt);
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, saved.directory);
    EXPECT_EQ(onDisk(*second).notes->last().afterImage, 5);
    EXPECT_EQ(onDisk(*second).notes->last().number, 2);
    EXPECT_TRUE(log.contains("note 2 without a screenshot in " + saved.session.id + ": 4 chars"));
}

TEST_F(SessionEditsTest, DroppedNotesFreeOnlyTheLastNumber)
{
    const QString folder = *store->addNote("one", {});
    store->addNote("two", {});
    store->addNote("three", {});
    QList<TextNote> notes = *onDisk(folder).notes;

    store->setTextNotes({notes[0], notes[1], TextNote{.number = 9, .text = " \n "}}, folder);
    EXPECT_EQ(onDisk(folder).notes->size(), 2);
    store->addNote("again", {});
    EXPECT_EQ(onDisk(folder).notes->last().number, 3);

    store->setTextNotes({notes[0], notes[2]}, folder);
    store->addNote("later", {});
    EXPECT_EQ(onDisk(folder).notes->last().number, 4);

    // All blank: the key goes.
    store->setTextNotes({TextNote{.number = 1, .text = "  "}}, folder);
    EXPECT_FALSE(onDisk(folder).notes.has_value());
    EXPECT_FALSE(content(folder + "/session.json").contains("\"notes\""));
}

TEST_F(SessionEditsTest, PerImageEdits)
{
    const SessionStore::Saved saved = sessionWith({1, 2});
    const QString folder = saved.directory;
    LogCapture log;

    store->setNote("  red button \n", 2, folder);
    EXPECT_EQ(onDisk(folder).entries[1].note, "red button");
    EXPECT_TRUE(log.contains("note for image 2 of " + saved.session.id + ": 10 chars"));
    store->setNote("   ", 2, folder);
    EXPECT_FALSE(onDisk(folder).entries[1].note.has_value());
    EXPECT_TRUE(log.contains("note for image 2 of " + saved.session.id + ": 0 chars"));

    store->setText("Total: 12", 1, folder);
    store->setText(std::nullopt, 1, folder);
    store->setText("", 1, folder);
    EXPECT_EQ(onDisk(folder).entries[0].text, "Total: 12");
    EXPECT_TRUE(log.contains("text for image 1 of " + saved.session.id + ": 9 chars"));

    store->setFigma("https://www.figma.com/design/abc/Shop?node-id=1-2", 1, folder);
    store->setFigma("https://www.figma.com/design/abc/Shop", 2, folder);
    EXPECT_TRUE(log.contains("figma link for image 1 of " + saved.session.id + ": layer"));
    EXPECT_TRUE(log.contains("figma link for image 2 of " + saved.session.id + ": file"));

    // A missing index changes nothing, silently.
    const QByteArray before = content(folder + "/session.json");
    store->setNote("x", 7, folder);
    EXPECT_EQ(content(folder + "/session.json"), before);

    // The edits keep the store's current session in step.
    EXPECT_EQ(store->current(), std::nullopt);
    ASSERT_TRUE(store->nextIndex());
    store->setNote("now", 1, folder);
    EXPECT_EQ(store->current(), onDisk(folder));
}

TEST_F(SessionEditsTest, TwoEntriesWithOneIndex)
{
    const SessionStore::Saved saved = save();
    Session session = saved.session;
    session.entries.append(session.entries.first());
    ASSERT_TRUE(store->write(session, saved.directory));
    store->setNote("first only", 1, saved.directory);
    EXPECT_EQ(onDisk(saved.directory).entries[0].note, "first only");
    EXPECT_FALSE(onDisk(saved.directory).entries[1].note.has_value());
    EXPECT_EQ(store->deleteShot({1}, saved.directory), 2);
}

TEST_F(SessionEditsTest, ALateEditDoesNotTakeLatestFromTheSessionInProgress)
{
    const SessionStore::Saved older = save();
    wait(60);
    store->startNew();
    const SessionStore::Saved newer = save();
    store->setText("read late", 1, older.directory);
    EXPECT_EQ(onDisk(older.directory).entries[0].text, "read late");
    EXPECT_EQ(latest(root), newer.session.id);
    EXPECT_EQ(store->current(), newer.session);

    // Without a usable link the edited folder gets it.
    ASSERT_TRUE(QFile::remove(root + "/latest"));
    store->setText("again", 1, older.directory);
    EXPECT_EQ(latest(root), older.session.id);
}

TEST_F(SessionEditsTest, EditsOfAnUnreadableSessionOrAFailedWriteAreLogged)
{
    const SessionStore::Saved saved = save();
    LogCapture log;
    put(saved.directory + "/session.json", "not json");
    store->setNote("x", 1, saved.directory);
    EXPECT_EQ(store->deleteShot({1}, saved.directory), 0);
    EXPECT_TRUE(log.contains("note not saved: sessionUnreadable"));
    EXPECT_TRUE(log.contains("shot not deleted: sessionUnreadable"));
    EXPECT_TRUE(QFileInfo::exists(saved.url));

    ASSERT_TRUE(store->write(saved.session, saved.directory));
    ASSERT_TRUE(QFile::remove(saved.directory + "/session.md"));
    ASSERT_TRUE(QDir().mkpath(saved.directory + "/session.md/x"));
    store->setFigma("https://www.figma.com/file/abc", 1, saved.directory);
    store->setTextNotes({TextNote{.number = 1, .text = "n"}}, saved.directory);
    EXPECT_TRUE(log.contains("figma link not saved: markdownNotWritten"));
    EXPECT_TRUE(log.contains("notes not saved: markdownNotWritten"));
}

TEST_F(SessionEditsTest, DeletingImagesKeepsTheOtherNumbers)
{
    const struct {
        QList<qint64> deleted;
        QList<qint64> left;
        qint64 next;
    } cases[] = {
        {{2, 3}, {1}, 2},
        {{2}, {1, 3}, 4},
        {{7}, {1, 2, 3}, 4},
    };
    for (const auto& row : cases) {
        store->startNew();
        const SessionStore::Saved saved = sessionWith({1, 2, 3});
        LogCapture log;
        const qint64 count = store->deleteShot(row.deleted, saved.directory);
        QList<qint64> left;
        for (const SessionEntry& entry : onDisk(saved.directory).entries)
            left.append(entry.index);
        EXPECT_EQ(left, row.left);
        EXPECT_EQ(count, 3 - row.left.size());
        for (const qint64 index : row.deleted) {
            const QString image = saved.directory + QString("/%1.webp").arg(index, 2, 10, QChar('0'));
            EXPECT_FALSE(QFileInfo::exists(image));
            if (index <= 3) {
                EXPECT_TRUE(inTrash(image)) << image.toStdString();
            }
        }
        if (count > 0) {
            EXPECT_TRUE(log.contains(QString("deleted %1 image(s) of %2").arg(count).arg(saved.session.id)));
        }
        EXPECT_EQ(save().entry.index, row.next);
        wait(60);
    }
}

TEST_F(SessionEditsTest, DeletingTheLastImageTrashesANoteLessSession)
{
    const SessionStore::Saved older = save();
    wait(60);
    store->startNew();
    const SessionStore::Saved newer = save();
    ASSERT_EQ(prefs->lastSessionPath(), newer.directory);

    EXPECT_EQ(store->deleteShot({1}, newer.directory), 1);
    EXPECT_FALSE(QFileInfo::exists(newer.directory));
    EXPECT_TRUE(inTrash(newer.directory));
    EXPECT_EQ(store->current(), std::nullopt);
    EXPECT_EQ(prefs->lastSessionPath(), "");
    EXPECT_EQ(latest(root), older.session.id);

    // With a note left, the folder stays and holds the note only.
    store->addNote("keep me", {});
    EXPECT_EQ(store->deleteShot({1}, older.directory), 1);
    EXPECT_TRUE(QFileInfo::exists(older.directory + "/session.json"));
    EXPECT_TRUE(onDisk(older.directory).entries.isEmpty());
    EXPECT_EQ(onDisk(older.directory).notes->size(), 1);
}

TEST_F(SessionEditsTest, AFailedEditLeavesTheRecordAsItWas)
{
    save();
    save();
    const SessionStore::Saved saved = save();
    const QByteArray before = content(saved.directory + "/session.json");
    // session.md cannot be replaced, session.json can.
    ASSERT_TRUE(QFile::remove(saved.directory + "/session.md"));
    ASSERT_TRUE(QDir().mkpath(saved.directory + "/session.md/x"));
    LogCapture log;
    EXPECT_EQ(store->deleteShot({3}, saved.directory), 0);
    EXPECT_TRUE(log.contains("shot not deleted: markdownNotWritten"));
    EXPECT_TRUE(QFileInfo::exists(saved.url)) << "the image stays with its entry";
    store->setNote("late", 2, saved.directory);
    store->setTextNotes({TextNote{.number = 1, .text = "n"}}, saved.directory);
    EXPECT_EQ(store->addNote("n", {}).has_value(), false);
    EXPECT_EQ(content(saved.directory + "/session.json"), before);
    EXPECT_EQ(store->current(), saved.session);
    EXPECT_EQ(QDir(saved.directory).entryList(QDir::Hidden | QDir::Files).filter(".tmp-"), QStringList{});

    // The next image does not take the number of the one still listed.
    ASSERT_TRUE(QDir(saved.directory + "/session.md").removeRecursively());
    EXPECT_EQ(save().entry.index, 4);
    EXPECT_EQ(content(saved.url), "image");
}

TEST_F(SessionEditsTest, AnImageNameLeadingOutsideIsNeverTouched)
{
    const SessionStore::Saved saved = save();
    save();
    const QString victim = project + "/x"; // where "../../x" of a session folder leads
    put(victim, "mine");
    Session session = *Session::load(saved.directory);
    session.entries.first().file = "../../x";
    ASSERT_TRUE(store->write(session, saved.directory));
    EXPECT_EQ(store->deleteShot({1}, saved.directory), 1);
    EXPECT_EQ(content(victim), "mine");
}

} // namespace
} // namespace tolvan::test
