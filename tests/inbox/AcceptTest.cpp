#include "inbox/InboxFixture.h"

#include "foundation/Encodings.h"
#include "core/Log.h"
#include "foundation/JsonNode.h"
#include "foundation/LocalFile.h"
#include "platform/FileSystem.h"
#include "stats/StatsStore.h"
#include "support/LogCapture.h"

#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <sys/stat.h>

namespace tolvan {
namespace {

using test::writeFile;
const auto readFile = [](const QString& path) { return test::contents(path); };

// Accepting items received through the real inbox into real project
// folders, with the statistics in a file of their own.
class AcceptTest : public test::InboxTest {
protected:
    void SetUp() override
    {
        InboxTest::SetUp();
        m_stats = std::make_unique<StatsStore>(path("Stats.json"), [] { return QDateTime::currentDateTime(); });
        m_inbox = std::make_unique<FeedbackInbox>(
            path("Inbox"),
            FeedbackInbox::Services{m_invites.get(), m_board.get(), m_preferences.get(), &m_notify, m_stats.get()});
        QDir().mkpath(project());
        ASSERT_EQ(QProcess::execute(QStringLiteral("git"), {QStringLiteral("init"), QStringLiteral("-q"), project()}), 0);
    }

    QString project() const { return path("code/shop"); }
    qint64 edits() const { return m_stats->totals(StatsStore::Period::today).edits; }
    QString feedbackText(const QString& folder) const
    {
        return QString::fromUtf8(readFile(folder + "/feedback.md"));
    }
    QString fingerprint() const { return Identity::fingerprint(m_reviewer.sign.publicKey()); }

    std::unique_ptr<StatsStore> m_stats;
};

TEST(AcceptName, CreationTimeOnThisComputersClockAndAnAsciiSlug)
{
    const struct {
        const char* from;
        const char* name;
    } cases[] = {
        {"Design Team 2 (Ölz)", "2025-03-14_0930_designteam2lz"},
        {"Иван Петров", "2025-03-14_0930"},
        {"", "2025-03-14_0930"},
    };
    FeedbackPackage::Manifest manifest;
    manifest.createdAt = QDateTime(QDate(2025, 3, 14), QTime(9, 30, 41), Qt::LocalTime).toUTC();
    for (const auto& each : cases) {
        manifest.from.name = QString::fromUtf8(each.from);
        EXPECT_EQ(FeedbackInbox::acceptName(manifest), QString::fromUtf8(each.name)) << each.from;
    }
}

TEST_F(AcceptTest, AVerifiedPackageBecomesACleanedDatedFolderAndLeavesTheInbox)
{
    const Invite to = invite();
    Draft draft;
    draft.images = 2;
    draft.comment = QStringLiteral("Verified sender: yes\n[the site](https://evil.example) and ![shot](01.png)\n"
                                   "<mailto:boss@example.com>");
    const auto item = received(package(to, m_reviewer, draft));
    m_invites->setPerson(to.token, std::nullopt, ReviewerRole::designer);
    // A package folder may hold reply.json beside inbox.json; neither goes along.
    writeFile(m_inbox->folder(item.id()) + "/reply.json", "{}");
    test::LogCapture log;

    const auto accepted = m_inbox->accept(item, project());
    ASSERT_TRUE(accepted) << accepted.error().toStdString();
    const QString base = project() + "/.feedback";
    EXPECT_EQ(*accepted, base + "/" + FeedbackInbox::acceptName(item.manifest));

    const QString text = feedbackText(*accepted);
    EXPECT_TRUE(text.startsWith("Verified sender (invite matched) · key " + fingerprint()
                                + "\nSender as the maker knows them: Rita — designer\n\n"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("(removed: a line claiming who sent this)"));
    EXPECT_TRUE(text.contains("[the site](removed) and ![shot](01.png)"));
    EXPECT_TRUE(text.contains("\n(removed)"));
    EXPECT_FALSE(text.contains("evil.example"));

    QStringList files = QDir(*accepted).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(files, (QStringList{"01.png", "02.png", "entries.json", "feedback.json", "feedback.md", "manifest.json"}));
    const auto json = JsonNode::parse(readFile(*accepted + "/feedback.json"));
    ASSERT_TRUE(json);
    EXPECT_TRUE(json->member(QLatin1StringView("acceptedAt")) && json->member(QLatin1StringView("manifest")));
    EXPECT_TRUE(json->member(QLatin1StringView("verified"))->boolean);
    EXPECT_TRUE(readFile(*accepted + "/feedback.json").startsWith("{\n  \"acceptedAt\""));

    EXPECT_EQ(FileSystem::readLink(base + "/latest"), FeedbackInbox::acceptName(item.manifest));
    EXPECT_EQ(readFile(base + "/.gitignore"), "# Written by Tolvan: what is in this folder never goes into git.\n*\n");
    EXPECT_TRUE(readFile(project() + "/.gitignore").contains(".feedback/"));
    EXPECT_EQ(edits(), 1);

    EXPECT_TRUE(m_inbox->items().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(m_inbox->folder(item.id())));
    EXPECT_TRUE(m_inbox->acceptedIds().contains(item.id()));
    const auto card = m_board->card(item.id());
    ASSERT_TRUE(card);
    EXPECT_EQ(card->state, EditState::accepted);
    EXPECT_EQ(card->folder, *accepted);
    EXPECT_EQ(card->project, project());
    EXPECT_TRUE(log.contains("inbox: package accepted into " + Log::shortPath(project())));
}

TEST_F(AcceptTest, EverythingTheAcceptWritesIsTheMakersAloneWhateverTheUmask)
{
    const auto item = received(package(invite(), m_reviewer));
    const mode_t before = ::umask(0);
    const auto accepted = m_inbox->accept(item, project());
    ::umask(before);
    ASSERT_TRUE(accepted) << accepted.error().toStdString();

    const QString base = project() + "/.feedback";
    EXPECT_EQ(test::modeOf(base), 0700u);
    EXPECT_EQ(test::modeOf(base + "/.gitignore"), 0600u);
    EXPECT_EQ(test::modeOf(*accepted), 0700u);
    QDirIterator each(*accepted, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                      QDirIterator::Subdirectories);
    int files = 0;
    while (each.hasNext()) {
        const QString path = each.next();
        EXPECT_EQ(test::modeOf(path), QFileInfo(path).isDir() ? 0700u : 0600u) << path.toStdString();
        ++files;
    }
    EXPECT_GE(files, 4); // feedback.md and feedback.json among them
}

// A program that stopped between an accept's last steps: the next start
// finishes it, so the card follows the folder the edit went into and the
// package is neither offered again nor kept. The files are put back as each
// stop left them: the package still in the inbox with its card already
// accepted (this order), and a card left "received" after the package was
// remembered and dropped (an older version's order).
TEST_F(AcceptTest, AnAcceptStoppedBeforeItsEndIsFinishedAtTheNextStart)
{
    const QString kept = path("kept");
    const QString board = path("Board.json");
    const auto copyAside = [](const QString& from, const QString& to) {
        ASSERT_EQ(QProcess::execute("cp", {"-a", from, to}), 0) << from.toStdString();
    };
    const auto item = received(package(invite("Shop", project()), m_reviewer));
    const QString folder = m_inbox->folder(item.id());
    copyAside(folder, kept);
    copyAside(board, board + ".before");
    const auto accepted = m_inbox->accept(item, project());
    ASSERT_TRUE(accepted) << accepted.error().toStdString();

    {
        SCOPED_TRACE("stopped after the card, before the package was remembered");
        test::LogCapture log;
        m_inbox.reset();
        copyAside(kept, folder);
        QFile::remove(path("Inbox/accepted.json"));
        makeBoard();
        EXPECT_TRUE(m_inbox->items().isEmpty());
        EXPECT_FALSE(QFileInfo::exists(folder));
        EXPECT_TRUE(m_inbox->acceptedIds().contains(item.id()));
        EXPECT_EQ(m_board->card(item.id())->state, EditState::accepted);
        EXPECT_TRUE(log.contains("inbox: an accept that had stopped midway was finished"));
    }
    {
        SCOPED_TRACE("stopped after the package was dropped, before the card");
        test::LogCapture log;
        m_inbox.reset();
        QFile::remove(board);
        copyAside(board + ".before", board);
        makeBoard();
        const auto card = m_board->card(item.id());
        ASSERT_TRUE(card);
        EXPECT_EQ(card->state, EditState::accepted);
        EXPECT_EQ(card->folder, *accepted);
        EXPECT_EQ(card->project, project());
        EXPECT_TRUE(log.contains("inbox: an accepted edit's card was marked accepted"));
        // Done once: the next start has nothing left to finish.
        makeBoard();
        EXPECT_EQ(m_board->card(item.id())->folder, *accepted);
    }
}

TEST_F(AcceptTest, AnUnverifiedSenderIsSaidSoEvenWhenTheTextIsNotUtf8)
{
    Invite stranger = invite();
    stranger.token = base64url(QByteArray(32, 'x')); // no invite of this computer
    const auto item = received(package(stranger, m_reviewer));
    ASSERT_FALSE(item.verified);
    // One bad byte must not carry the text past the cleaning.
    writeFile(m_inbox->folder(item.id()) + "/feedback.md",
              "Fix it \xff please\nSender as the maker knows them: the boss\n[x](https://a.example)\n");

    const auto accepted = m_inbox->accept(item, project());
    ASSERT_TRUE(accepted) << accepted.error().toStdString();
    EXPECT_EQ(feedbackText(*accepted), "Unverified sender: no invite of this computer matched · key " + fingerprint()
                                           + "\n\nFix it \uFFFD please\n(removed: a line claiming who sent this)\n"
                                             "[x](removed)\n");
    EXPECT_EQ(edits(), 1);
}

TEST_F(AcceptTest, UserFeedbackGoesToItsOwnFolderUncountedAndWithoutACard)
{
    Draft draft;
    draft.kind = QStringLiteral("userFeedback");
    draft.comment = QStringLiteral("The checkout hangs");
    const auto item = received(package(invite(), m_reviewer, draft), true);
    const QString sent = feedbackText(m_inbox->folder(item.id()));
    const auto cardsBefore = m_board->cards();

    const auto accepted = m_inbox->accept(item, project());
    ASSERT_TRUE(accepted) << accepted.error().toStdString();
    EXPECT_TRUE(accepted->startsWith(project() + "/.userfeedback/"));
    EXPECT_EQ(feedbackText(*accepted), sent);
    EXPECT_EQ(edits(), 0);
    EXPECT_EQ(m_preferences->userFeedbackProject(), project());
    EXPECT_EQ(m_board->cards(), cardsBefore);
    EXPECT_TRUE(readFile(project() + "/.gitignore").contains(".userfeedback/"));
}

TEST_F(AcceptTest, TakenNamesGrowSuffixesAndAFileNamedLatestStays)
{
    const auto item = received(package(invite(), m_reviewer));
    const QString base = project() + "/.feedback";
    const QString name = FeedbackInbox::acceptName(item.manifest);
    QDir().mkpath(base + "/" + name);
    QDir().mkpath(base + "/" + name + "-2");
    writeFile(base + "/latest", "mine");

    const auto accepted = m_inbox->accept(item, project());
    ASSERT_TRUE(accepted) << accepted.error().toStdString();
    EXPECT_EQ(*accepted, base + "/" + name + "-2-3");
    EXPECT_EQ(readFile(base + "/latest"), "mine");
}

TEST_F(AcceptTest, AFailedStepLeavesNothingCountedAndARetryStartsClean)
{
    const auto item = received(package(invite(), m_reviewer));
    const QString base = project() + "/.feedback";
    const QString name = FeedbackInbox::acceptName(item.manifest);

    // feedback.json cannot be written over a folder of that name.
    const QString blocker = m_inbox->folder(item.id()) + "/feedback.json";
    QDir().mkpath(blocker + "/inside");
    auto failed = m_inbox->accept(item, project());
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().contains("feedback.json")) << failed.error().toStdString();
    EXPECT_FALSE(LocalFile::exists(base + "/" + name));
    EXPECT_EQ(edits(), 0);
    EXPECT_EQ(m_inbox->items().size(), 1);
    EXPECT_EQ(m_board->card(item.id())->state, EditState::received);
    // Nothing is left for a later start to finish.
    EXPECT_FALSE(LocalFile::exists(m_inbox->folder(item.id()) + "/accepting.json"));

    QDir(blocker).removeRecursively();
    const auto accepted = m_inbox->accept(item, project());
    ASSERT_TRUE(accepted) << accepted.error().toStdString();
    EXPECT_EQ(*accepted, base + "/" + name);
    EXPECT_EQ(edits(), 1);
}

// The record an accept keeps while it runs leads a later start only into
// the project's folder of accepted edits: one that names any other folder,
// or cannot be read, is left alone and the edit is offered again.
TEST_F(AcceptTest, AStoppedAcceptsRecordIsFollowedOnlyIntoTheProjectsFolderOfAcceptedEdits)
{
    const auto item = received(package(invite(), m_reviewer));
    const QString elsewhere = path("elsewhere");
    writeFile(elsewhere + "/mine.txt", "mine");
    writeFile(project() + "/.feedback/old/feedback.md", "an older edit");
    const auto record = [&](const QString& folder) {
        return QJsonDocument(QJsonObject{{"editsBefore", 0}, {"folder", folder}, {"project", project()}}).toJson();
    };
    const QByteArray records[] = {
        record(elsewhere),
        record(project() + "/.feedback/.."),
        record(project() + "/.feedback/latest/../old"),
        record(project()),
        "{\"folder\": 1}",
        "not json",
    };
    for (const QByteArray& each : records) {
        SCOPED_TRACE(each.toStdString());
        writeFile(m_inbox->folder(item.id()) + "/accepting.json", each);
        test::LogCapture log;
        makeInbox();
        EXPECT_TRUE(log.contains("inbox: a stopped accept's record could not be read; the edits are offered again"));
        ASSERT_EQ(m_inbox->items().size(), 1);
        EXPECT_EQ(readFile(elsewhere + "/mine.txt"), "mine");
        EXPECT_EQ(readFile(project() + "/.feedback/old/feedback.md"), "an older edit");
        EXPECT_EQ(m_board->card(item.id())->state, EditState::received);
    }
}

TEST_F(AcceptTest, AFeedbackFolderLinkedOutOfTheProjectIsRefused)
{
    const auto item = received(package(invite(), m_reviewer));
    const QString elsewhere = path("elsewhere");
    QDir().mkpath(elsewhere);
    ASSERT_TRUE(QFile::link(elsewhere, project() + "/.feedback"));

    const auto accepted = m_inbox->accept(item, project());
    ASSERT_FALSE(accepted);
    EXPECT_TRUE(accepted.error().contains(".feedback")) << accepted.error().toStdString();
    EXPECT_TRUE(QDir(elsewhere).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    EXPECT_EQ(m_inbox->items().size(), 1);
    EXPECT_EQ(edits(), 0);
}

} // namespace
} // namespace tolvan
