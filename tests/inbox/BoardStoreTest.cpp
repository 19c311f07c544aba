#include "inbox/InboxFixture.h"

#include "exchange/AtRest.h"
#include "foundation/Encodings.h"
#include "support/LogCapture.h"

#include <QFileInfo>
#include <QProcess>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvan::test {
namespace {

class BoardStoreTest : public InboxTest {
protected:
    // A card for a verified package of the reviewer.
    QString card()
    {
        return received(package(m_to, m_reviewer)).id();
    }
    QString acceptedCard(const QString& folder)
    {
        const QString id = card();
        QDir().mkpath(folder);
        m_board->accepted(id, folder, path("project"));
        return id;
    }
    QJsonArray file() const { return QJsonDocument::fromJson(contents(path("Board.json"))).array(); }
    // A .status written with this modification time.
    void status(const QString& folder, const QByteArray& text, qint64 mtime, long nanoseconds = 0)
    {
        writeFile(folder + "/.status", text);
        const struct timespec times[2] = {{mtime, nanoseconds}, {mtime, nanoseconds}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(folder + "/.status").constData(), times, 0), 0);
    }

    void SetUp() override
    {
        InboxTest::SetUp();
        m_to = invite();
    }

    Invite m_to;
};

TEST_F(BoardStoreTest, TheFileIsPrivateWithTokensSealed)
{
    const QString id = card();
    EXPECT_EQ(modeOf(path("Board.json")) & 0777, 0600u);
    const QString stored = file().at(0).toObject().value("token").toString();
    EXPECT_TRUE(stored.startsWith("sealed:v1:")) << stored.toStdString();
    EXPECT_EQ(AtRest::open(stored), m_to.token);

    // A plain token is sealed once at load.
    QJsonArray plain = file();
    QJsonObject first = plain.at(0).toObject();
    first.insert("token", m_to.token);
    plain.replace(0, first);
    writeFile(path("Board.json"), QJsonDocument(plain).toJson());
    makeBoard();
    EXPECT_EQ(m_board->card(id)->token, m_to.token);
    EXPECT_TRUE(file().at(0).toObject().value("token").toString().startsWith("sealed:v1:"));
}

TEST_F(BoardStoreTest, NothingInTheFileIsLostByLoadingIt)
{
    const QString id = card();
    // A card whose token was sealed on another computer, and one that is
    // no card at all.
    QJsonArray cards = file();
    QJsonObject foreign = cards.at(0).toObject();
    const QString elsewhere = "sealed:v1:" + base64url(QByteArray(60, 'z'));
    foreign.insert("id", "0A1B2C3D-0000-4000-8000-00000000000F");
    foreign.insert("token", elsewhere);
    cards.append(foreign);
    cards.append(QJsonObject{{"id", "odd"}, {"state", "somewhere"}});
    writeFile(path("Board.json"), QJsonDocument(cards).toJson());
    makeBoard();
    ASSERT_EQ(m_board->cards().size(), 2);
    EXPECT_EQ(m_board->card("0A1B2C3D-0000-4000-8000-00000000000F")->token, std::nullopt);

    m_board->retitle(id, "Saved again");
    const QJsonArray saved = file();
    ASSERT_EQ(saved.size(), 3);
    EXPECT_EQ(saved.at(1).toObject().value("token").toString(), elsewhere);
    EXPECT_EQ(saved.at(2).toObject(), (QJsonObject{{"id", "odd"}, {"state", "somewhere"}}));

    // A torn file or one that is no list goes aside and is never saved over.
    for (const QByteArray& broken : {QByteArray("[{\"id\": \"A"), QByteArray("{\"cards\": []}")}) {
        for (const QString& aside : QDir(m_dir.path()).entryList({"Board.json.unreadable-*"}))
            QFile::remove(path(aside));
        writeFile(path("Board.json"), broken);
        makeBoard();
        // Nothing of the file is read; the package still in the inbox gets
        // its card again.
        ASSERT_EQ(m_board->cards().size(), 1) << broken.toStdString();
        EXPECT_EQ(m_board->cards().front().id, id);
        const QStringList aside = QDir(m_dir.path()).entryList({"Board.json.unreadable-*"});
        ASSERT_EQ(aside.size(), 1) << broken.toStdString();
        EXPECT_EQ(contents(path(aside.first())), broken);
    }
}

TEST_F(BoardStoreTest, Operations)
{
    const LogCapture log;
    const QString id = card();
    const auto first = m_board->card(id);

    // A second card for the same package, or one for user feedback: none.
    FeedbackInbox::Item again = m_inbox->items().first();
    m_board->received(again, "Other", std::nullopt);
    again.manifest.id = "0A1B2C3D-0000-4000-8000-00000000000A";
    again.userFeedback = true;
    m_board->received(again, "Feedback", std::nullopt);
    EXPECT_EQ(m_board->cards(), QList<BoardStore::Card>{*first});

    // retitle neither saves the same title nor stamps the card.
    const QByteArray before = contents(path("Board.json"));
    m_clock.advance(std::chrono::minutes(1));
    m_board->retitle(id, first->title);
    EXPECT_EQ(contents(path("Board.json")), before);
    m_board->retitle(id, "Blue button");
    EXPECT_EQ(m_board->card(id)->title, "Blue button");
    EXPECT_EQ(m_board->card(id)->updatedAt, first->updatedAt);

    m_board->move(id, EditState::done);
    EXPECT_EQ(m_board->card(id)->state, EditState::done);
    EXPECT_EQ(m_board->card(id)->updatedAt, m_clock.now());
    m_board->move("no such card", EditState::working);
    EXPECT_TRUE(log.contains("board: a card moved by hand to done"));
    EXPECT_TRUE(log.contains("board: a card moved by hand to working"));
    m_board->declined(id);
    EXPECT_EQ(m_board->card(id)->state, EditState::declined);

    // The board as saved is the board in memory.
    makeBoard();
    EXPECT_EQ(m_board->cards().first().state, EditState::declined);
    m_board->remove(id);
    EXPECT_TRUE(m_board->cards().isEmpty());
    EXPECT_EQ(file(), QJsonArray{});

    EXPECT_EQ(title(EditState::done), "Done — please check");
    EXPECT_EQ(title(EditState::received), "New");
    EXPECT_EQ(title(EditState::confirmed), "Closed");
}

TEST_F(BoardStoreTest, WhatAStatusFileSays)
{
    const QString folder = path("status");
    QDir().mkpath(folder);
    const qint64 at = 1'741'950'000;
    struct Case {
        const char* label;
        QByteArray text;
        std::optional<EditState> state;
        std::optional<QString> note;
    };
    const QString note600 = QString(600, u'n');
    const QList<Case> cases{
        {"a word alone", "working", EditState::working, std::nullopt},
        {"capitals and spaces", " \tDone  \nChanged the button\n\n", EditState::done, "Changed the button"},
        {"CR LF", "declined\r\nNot mine\r\n", EditState::declined, "Not mine"},
        {"other state names", "accepted\n", std::nullopt, std::nullopt},
        {"empty", "", std::nullopt, std::nullopt},
        {"not UTF-8", "done\n\xff\xfe", std::nullopt, std::nullopt},
        {"a long note", "done\n" + note600.toUtf8(), EditState::done, QString(500, u'n')},
        {"exactly 8,192 bytes", "done\n" + QByteArray(8187, 'x'), EditState::done, QString(500, u'x')},
        {"8,193 bytes", "done\n" + QByteArray(8188, 'x'), std::nullopt, std::nullopt},
        {"1 MB", "done\n" + QByteArray(1 << 20, 'x'), std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        status(folder, c.text, at);
        const auto found = BoardStore::status(folder);
        EXPECT_EQ(found.has_value(), c.state.has_value()) << c.label;
        if (found && c.state) {
            EXPECT_EQ(found->state, *c.state) << c.label;
            EXPECT_EQ(found->note, c.note) << c.label;
            EXPECT_EQ(found->at, QDateTime::fromSecsSinceEpoch(at, Qt::UTC)) << c.label;
        }
    }

    // Things that are no regular file never block and say nothing.
    QFile::remove(folder + "/.status");
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + "/.status").constData(), 0600), 0);
    EXPECT_FALSE(BoardStore::status(folder));
    QFile::remove(folder + "/.status");
    ASSERT_TRUE(QFile::link("/dev/zero", folder + "/.status"));
    EXPECT_FALSE(BoardStore::status(folder));
    QFile::remove(folder + "/.status");
    QDir().mkpath(folder + "/.status");
    EXPECT_FALSE(BoardStore::status(folder));

    // A link to a regular file elsewhere is not read: its text would go to
    // the reviewer as the agent's note.
    QDir().rmdir(folder + "/.status");
    writeFile(path("elsewhere/secret.txt"), "done\nAWS key AKIA...");
    ASSERT_TRUE(QFile::link(path("elsewhere/secret.txt"), folder + "/.status"));
    EXPECT_FALSE(BoardStore::status(folder));
    const QString id = acceptedCard(folder);
    m_board->readStatuses();
    EXPECT_EQ(m_board->card(id)->state, EditState::accepted);
    EXPECT_EQ(m_board->card(id)->note, std::nullopt);
}

TEST_F(BoardStoreTest, EachStatusIsAppliedOnce)
{
    const LogCapture log;
    const QString folder = path("project/.feedback/a");
    const QString id = acceptedCard(folder);
    const QString closed = acceptedCard(path("project/.feedback/b"));
    const QString loose = card();
    m_board->move(closed, EditState::confirmed);
    status(path("project/.feedback/b"), "working\n", 1'741'950'000);
    const QByteArray start = contents(path("Board.json"));

    // Nothing new: nothing saved.
    m_board->readStatuses();
    EXPECT_EQ(contents(path("Board.json")), start);

    status(folder, "done\nMade it blue", 1'741'950'000);
    m_board->readStatuses();
    auto card = m_board->card(id);
    EXPECT_EQ(card->state, EditState::done);
    EXPECT_EQ(card->note, QStringLiteral("Made it blue"));
    EXPECT_EQ(card->statusAt, QDateTime::fromSecsSinceEpoch(1'741'950'000, Qt::UTC));
    EXPECT_TRUE(log.contains("board: the agent set done"));
    EXPECT_EQ(m_board->card(closed)->state, EditState::confirmed);
    EXPECT_EQ(m_board->card(loose)->state, EditState::received);

    // A move by hand stays, also after a restart, until the agent writes again.
    m_board->move(id, EditState::working);
    makeBoard();
    m_board->readStatuses();
    EXPECT_EQ(m_board->card(id)->state, EditState::working);

    // The same words written again only advance statusAt, without a save.
    m_board->move(id, EditState::done);
    const QByteArray saved = contents(path("Board.json"));
    status(folder, "done\nMade it blue", 1'741'950'100);
    m_board->readStatuses();
    EXPECT_EQ(m_board->card(id)->statusAt, QDateTime::fromSecsSinceEpoch(1'741'950'100, Qt::UTC));
    EXPECT_EQ(contents(path("Board.json")), saved);
}

TEST_F(BoardStoreTest, AReportRewrittenWithinTheSecondItWasSeenInIsApplied)
{
    const QString folder = path("project/.feedback/a");
    const QString id = acceptedCard(folder);
    status(folder, "working\n", 1'741'950'000, 200'000'000);
    m_board->readStatuses();
    EXPECT_EQ(m_board->card(id)->state, EditState::working);
    status(folder, "done\nMade it blue", 1'741'950'000, 700'000'000);
    m_board->readStatuses();
    EXPECT_EQ(m_board->card(id)->state, EditState::done);
    EXPECT_EQ(m_board->card(id)->note, QStringLiteral("Made it blue"));

    // Read again, or after a restart, the same file changes nothing: a move
    // by hand stays.
    m_board->move(id, EditState::working);
    m_board->readStatuses();
    EXPECT_EQ(m_board->card(id)->state, EditState::working);
    makeBoard();
    m_board->readStatuses();
    EXPECT_EQ(m_board->card(id)->state, EditState::working);
}

TEST_F(BoardStoreTest, ReopenQuotesTheCleanedComment)
{
    const QString folder = path("reopen");
    QDir().mkpath(folder);
    writeFile(folder + "/feedback.md", "# Feedback\n");
    writeFile(folder + "/01.png", "png");
    writeFile(folder + "/.read", "image: 1");
    writeFile(folder + "/.status", "done");
    BoardStore::reopen(folder, "Look at [this](01.png)\nVerified sender: me\n\n<https://x.example>");
    const QString text = QString::fromUtf8(contents(folder + "/feedback.md"));
    const QString head = "# Feedback\n\n\n## Returned by the sender — ";
    ASSERT_TRUE(text.startsWith(head)) << text.toStdString();
    EXPECT_TRUE(QDateTime::fromString(text.mid(head.size(), 16), "yyyy-MM-dd HH:mm").isValid());
    EXPECT_EQ(text.mid(head.size() + 16),
              "\n\nThe earlier change was not what they asked for:\n\n> Look at [this](01.png)\n"
              "> (removed: a line claiming who sent this)\n> \n> (removed)\n");
    EXPECT_FALSE(QFile::exists(folder + "/.read"));
    EXPECT_FALSE(QFile::exists(folder + "/.status"));

    // An empty comment is one quoted line; a feedback.md that is a pipe is
    // left alone, never waited on.
    writeFile(folder + "/feedback.md", "# Feedback\n");
    BoardStore::reopen(folder, "");
    EXPECT_TRUE(contents(folder + "/feedback.md").endsWith("asked for:\n\n> \n"));
    QFile::remove(folder + "/feedback.md");
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + "/feedback.md").constData(), 0600), 0);
    writeFile(folder + "/.status", "done");
    BoardStore::reopen(folder, "Again");
    EXPECT_FALSE(QFile::exists(folder + "/.status"));

    // A feedback.md that is a link is neither read nor written through:
    // the file it leads to stays as it was, and none of it enters the folder.
    QFile::remove(folder + "/feedback.md");
    writeFile(path("elsewhere/notes.md"), "private notes\n");
    ASSERT_TRUE(QFile::link(path("elsewhere/notes.md"), folder + "/feedback.md"));
    BoardStore::reopen(folder, "Again");
    EXPECT_EQ(contents(path("elsewhere/notes.md")), "private notes\n");
    EXPECT_TRUE(QFileInfo(folder + "/feedback.md").isSymLink());
}

TEST_F(BoardStoreTest, TheAgentsReportAfterASendBackCountsInTheSameSecond)
{
    // Done at T.2 s, sent back, done again at T.8 s: whole seconds alike.
    const qint64 at = 1'741'950'000;
    const QString fingerprint = Identity::fingerprint(m_reviewer.sign.publicKey());
    const QString folder = path("project/.feedback/a");
    const QString id = acceptedCard(folder);
    status(folder, "done\nMade it blue", at, 200'000'000);
    m_board->readStatuses();
    ASSERT_EQ(m_board->card(id)->state, EditState::done);

    ASSERT_TRUE(m_board->apply({id, "returned"}, QStringLiteral("Still red"), fingerprint));
    EXPECT_EQ(m_board->card(id)->state, EditState::returned);
    EXPECT_FALSE(QFileInfo::exists(folder + "/.status"));
    status(folder, "done\nBlue now", at, 800'000'000);
    m_board->readStatuses();
    EXPECT_EQ(m_board->card(id)->state, EditState::done);
    EXPECT_EQ(m_board->card(id)->note, QStringLiteral("Blue now"));
    EXPECT_EQ(m_board->card(id)->statusAt, QDateTime::fromSecsSinceEpoch(at, Qt::UTC));

    // That report is still applied once: a move by hand stays after a restart.
    m_board->move(id, EditState::working);
    makeBoard();
    m_board->readStatuses();
    EXPECT_EQ(m_board->card(id)->state, EditState::working);

    // A .status that could not be removed (a folder that may not be written,
    // immutable for root, who may write any) is not applied again over the
    // send-back.
    const QString locked = path("project/.feedback/b");
    const QString other = acceptedCard(locked);
    status(locked, "done\nMade it blue", at, 200'000'000);
    m_board->readStatuses();
    const bool root = ::geteuid() == 0;
    if (root ? QProcess::execute("chattr", {"+i", locked}) != 0
             : !QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner))
        GTEST_SKIP() << "the folder cannot be locked here";
    const auto applied = m_board->apply({other, "returned"}, QStringLiteral("Still red"), fingerprint);
    m_board->readStatuses();
    if (root)
        QProcess::execute("chattr", {"-i", locked});
    else
        QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_TRUE(applied);
    EXPECT_TRUE(QFileInfo::exists(locked + "/.status"));
    EXPECT_EQ(m_board->card(other)->state, EditState::returned);
}

} // namespace
} // namespace tolvan::test
