/*
 * Exercises how the inbox acts on verdict packages about an edit already accepted onto the board.
 * Each test builds an accepted edit with acceptedEdit, seals a verdict about it with verdict, and
 * hands it to receiveVerdict, which insists that receive succeeds yet keeps no item. The board,
 * toasts, log and edit folder change only afterwards, so tests wait on a signal or condition
 * before checking. Cases cover sending an edit back, confirming it, verdicts that must change
 * nothing, and how a spoken comment and the agent preference shape the toast.
 */
#include "inbox/InboxFixture.h"

#include "support/LogCapture.h"
#include "support/WaitUntil.h"
#include "foundation/Encodings.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPromise>

namespace tolvan::test {
namespace {

// Fixture whose SetUp makes m_to, the invite every package here is sealed against unless a test
// swaps it; m_folder holds the folder of the last accepted edit.
class VerdictTest : public InboxTest {
protected:
    // An edit from the reviewer, accepted into a folder with a feedback.md,
    // a read mark and a status.
    QString acceptedEdit()
    {
        const auto item = received(package(m_to, m_reviewer));
        m_folder = path("project/.feedback/edit");
        QDir().mkpath(m_folder);
        writeFile(m_folder + "/feedback.md", "# Feedback from Rita\n");
        writeFile(m_folder + "/.read", "image: 1\n");
        writeFile(m_folder + "/.status", "done\n");
        m_board->accepted(item.id(), m_folder, path("project"));
        return item.id();
    }

    QByteArray verdict(const QString& refersTo, const QString& said, const std::optional<QString>& comment,
                       const Identity& from, QMap<QString, QByteArray> extras = {})
    {
        // A caller's own verdict.json, such as an unparseable one, takes precedence; otherwise a
        // compact object like {refersTo: id, verdict: "returned"} is built.
        if (!extras.contains("verdict.json"))
            extras.insert("verdict.json", QJsonDocument(QJsonObject{{"refersTo", refersTo}, {"verdict", said}})
                                          .toJson(QJsonDocument::Compact));
        return package(m_to, from, Draft{.images = 0, .comment = comment, .kind = "verdict", .extras = extras});
    }

    // Receives a verdict: no item, and the board changes a moment later.
    void receiveVerdict(const QByteArray& sealed)
    {
        const auto result = m_inbox->receive(sealed, false);
        ASSERT_TRUE(result) << result.error().message().toStdString();
        EXPECT_FALSE(*result);
    }

    void SetUp() override
    {
        InboxTest::SetUp();
        m_to = invite();
    }

    Invite m_to;
    QString m_folder;
};

TEST_F(VerdictTest, ASentBackEditReopensItsFolderAndTellsTheMaker)
{
    const LogCapture log;
    const QString id = acceptedEdit();
    bool told = false;
    // Waiting on this signal is needed because receive returns before the board changes.
    QObject::connect(m_inbox.get(), &FeedbackInbox::verdictTold, [&] { told = true; });
    // The comment carries a markdown link so the test can see it kept verbatim on the card but
    // neutralised in feedback.md.
    receiveVerdict(verdict(id, "returned", QStringLiteral("Still blue\n[x](https://evil.example)"), m_reviewer));
    ASSERT_TRUE(waitUntil([&] { return told; }));

    const auto card = m_board->card(id);
    EXPECT_EQ(card->state, EditState::returned);
    EXPECT_EQ(card->told, EditState::returned);
    EXPECT_EQ(card->returned, QStringLiteral("Still blue\n[x](https://evil.example)"));
    // No server on this bus: the island line, 8 s.
    EXPECT_EQ(m_toasts, (QList<Shown>{{"Rita sent an edit back with a comment — type /fixes in Claude Code to make it "
                                       "again",
                                       8}}));
    EXPECT_TRUE(log.contains("maker told: sent back · island line"));
    const QString text = QString::fromUtf8(contents(m_folder + "/feedback.md"));
    // The returned section is appended after the existing heading with a blank-line gap, and each
    // comment line is quoted with "> " and its link target replaced.
    EXPECT_TRUE(text.startsWith("# Feedback from Rita\n\n\n## Returned by the sender — ")) << text.toStdString();
    EXPECT_TRUE(text.endsWith("\n\nThe earlier change was not what they asked for:\n\n> Still blue\n> [x](removed)\n"))
        << text.toStdString();
    // Reopening the folder deletes both marks written by acceptedEdit.
    EXPECT_FALSE(QFile::exists(m_folder + "/.read"));
    EXPECT_FALSE(QFile::exists(m_folder + "/.status"));
    // The verdict is never kept, and never taken twice.
    EXPECT_EQ(m_inbox->items().size(), 1);
}

TEST_F(VerdictTest, AcceptedClosesTheCardAndClearsTheComment)
{
    const QString id = acceptedEdit();
    receiveVerdict(verdict(id, "returned", QStringLiteral("Again"), m_reviewer));
    // Waiting for the first verdict to land keeps the two in order; the toasts are then cleared so
    // only the confirmation is compared.
    ASSERT_TRUE(waitUntil([&] { return m_board->card(id)->state == EditState::returned; }));
    m_toasts.clear();
    receiveVerdict(verdict(id, "confirmed", std::nullopt, m_reviewer));
    ASSERT_TRUE(waitUntil([&] { return m_board->card(id)->state == EditState::confirmed; }));
    EXPECT_EQ(m_board->card(id)->returned, std::nullopt);
    EXPECT_EQ(m_toasts, (QList<Shown>{{"Rita accepted an edit — it is closed", 5}}));
}

TEST_F(VerdictTest, VerdictsThatChangeNothing)
{
    const LogCapture log;
    const QString id = acceptedEdit();
    Invite unknown = m_to;
    // A copy of the invite with a token the inbox never issued, so a package sealed against it is
    // not verified.
    unknown.token = base64url(QByteArray(32, 'u'));
    QString unverifiedId;
    const QByteArray unverified = package(unknown, m_reviewer,
                                          Draft{.images = 0, .kind = "verdict",
                                                .extras = {{"verdict.json", "{\"refersTo\":\"" + id.toUtf8()
                                                                                + "\",\"verdict\":\"returned\"}"}}},
                                          &unverifiedId);
    // A verdict on that card from someone else's verified invite.
    const Identity other = newIdentity();
    Invite theirs = invite("Theirs");
    // Receiving a package from other registers that identity under its own invite; the swaps seal
    // one verdict against that invite and then restore m_to.
    received(package(theirs, other));
    std::swap(m_to, theirs);
    const QByteArray stranger = verdict(id, "returned", std::nullopt, other);
    std::swap(m_to, theirs);
    struct Case {
        const char* label;
        QByteArray sealed;
    };
    const QList<Case> cases{
        {"garbage verdict.json", verdict(id, "returned", std::nullopt, m_reviewer, {{"verdict.json", "\x01{]"}})},
        {"not verified", unverified},
        {"no such card", verdict("0A1B2C3D-0000-4000-8000-00000000000A", "returned", std::nullopt, m_reviewer)},
        {"another sender", stranger},
        {"not a verdict state", verdict(id, "accepted", std::nullopt, m_reviewer)},
    };
    const auto before = m_board->cards();
    for (const Case& c : cases) {
        receiveVerdict(c.sealed);
        // Two event-loop passes give any queued board change time to land, since there is no
        // positive condition to wait for.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(m_board->cards(), before) << c.label;
        EXPECT_TRUE(m_toasts.isEmpty()) << c.label;
    }
    // Each one is remembered, so none is taken twice.
    EXPECT_TRUE(m_inbox->acceptedIds().contains(unverifiedId));
    EXPECT_EQ(m_inbox->receive(unverified, false).error().refusal.kind, FeedbackInbox::Refusal::Kind::already);
    // Three of the five cases reach the board and log this same line; the count catches one that
    // goes unlogged or is logged twice.
    EXPECT_EQ(log.entries().count("ERROR output: board: a verdict was ignored: no such card from that sender"), 3)
        << log.entries().join('\n').toStdString();
}

TEST_F(VerdictTest, TheSpokenCommentAndTheAgentShapeTheMessage)
{
    // 0.5 s of silence as the browser records it.
    QByteArray wav = "RIFF" + QByteArray(4, '\0') + "WAVEfmt " + QByteArray::fromHex("1000000001000100803e0000007d0000"
                                                                                     "02001000")
        + "data" + QByteArray::fromHex("803e0000") + QByteArray(16000, '\0');
    // The voice list is empty, yet comment-voice.wav is still attached, and that recording is what
    // the hook receives.
    const QByteArray web = "{\"voice\":[]}";
    struct Case {
        const char* label;
        QString agent;
        std::optional<QString> comment;
        bool hook;
        std::optional<QString> transcript;
        QString returned;
        QString message;
    };
    // The line added when the recording yields no usable text, whether there is no engine or only
    // whitespace came back.
    const QString never = "(a spoken comment came with this, but Tolvan could not turn it into text)";
    // With no hook the typed comment gains that line; a whitespace transcript leaves only that
    // line; a real one is trimmed after "(said aloud) ". An unknown agent gets the first test's
    // wording, "other" the generic editor wording.
    const QList<Case> cases{
        {"no speech engine", "codex", "Typed", false, std::nullopt, "Typed\n\n" + never,
         "Rita sent an edit back with a comment — type $fixes in Codex to make it again"},
        {"nothing recognised", "other", std::nullopt, true, QStringLiteral("  "), never,
         "Rita sent an edit back with a comment — type /fixes in your editor to make it again"},
        {"said aloud", "no such agent", "Typed", true, QStringLiteral(" make it red "),
         "Typed\n\n(said aloud) make it red",
         "Rita sent an edit back with a comment — type /fixes in Claude Code to make it again"},
    };
    for (const Case& c : cases) {
        m_toasts.clear();
        const QString id = acceptedEdit();
        m_preferences->setAgentRaw(c.agent);
        // transcribe is a static hook shared by every inbox; an empty function stands for no
        // speech engine.
        if (c.hook)
            FeedbackInbox::transcribe = [&c](const QList<float>& samples) {
                // The 16000 zero bytes of data arrive as 8000 samples, two bytes each.
                EXPECT_EQ(samples.size(), 8000);
                return QtFuture::makeReadyFuture(c.transcript);
            };
        else
            FeedbackInbox::transcribe = {};
        receiveVerdict(verdict(id, "returned", c.comment, m_reviewer, {{"web.json", web}, {"comment-voice.wav", wav}}));
        ASSERT_TRUE(waitUntil([&] { return !m_toasts.isEmpty(); })) << c.label;
        EXPECT_EQ(m_board->card(id)->returned, c.returned) << c.label;
        EXPECT_EQ(m_toasts.first().text, c.message) << c.label;
    }
}

} // namespace
} // namespace tolvan::test
