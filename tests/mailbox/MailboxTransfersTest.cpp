// Uploads, replies, short-link blobs and feedback against the test server:
// the maker and the reviewer are this one computer, its invite registered
// by a real sync.
#include "MailboxFixture.h"

#include "exchange/Invite.h"
#include "foundation/Encodings.h"
#include "support/LogCapture.h"
#include "support/RefusingKeyring.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace tolvan {
namespace {

using test::LogCapture;
using Behaviour = test::MailboxServer::Behaviour;

class MailboxTransfersTest : public test::MailboxTest {
protected:
    void SetUp() override
    {
        MailboxTest::SetUp();
        syncedInvite();
    }

    QString repliesPath() const { return "/inboxes/" + m_invite.inbox + "/replies"; }
    const test::MailboxServer::Logged& only() const
    {
        EXPECT_EQ(m_server.log().size(), 1);
        return m_server.log().last();
    }
    void withoutKeys()
    {
        m_refusing.refuseReads();
        m_refusing.refuseAdds();
        DeviceKeys::shared().restart(m_refusing);
    }
    static QJsonObject bodyOf(const test::MailboxServer::Logged& logged)
    {
        return QJsonDocument::fromJson(logged.body).object();
    }
    void answerReplies(const QByteArray& json)
    {
        m_server.on("GET", repliesPath(), Behaviour::answer(200, json, {{"Content-Type", "application/json"}}));
    }

    test::RefusingKeyring m_refusing{m_files};
};

TEST_F(MailboxTransfersTest, PackageAndFeedbackGoUnsignedWithTheirHeaders)
{
    QByteArray sealed(70'000, '\0');
    for (qsizetype i = 0; i < sealed.size(); ++i)
        sealed[i] = char(i * 7);
    LogCapture log;
    ASSERT_TRUE(await(Mailbox::post(sealed, m_invite)));
    const auto& posted = only();
    EXPECT_EQ(posted.path, "/v1/inboxes/" + m_invite.inbox + "/packages");
    EXPECT_EQ(posted.status, 201);
    EXPECT_EQ(posted.body, sealed);
    EXPECT_EQ(posted.header("Content-Type"), "application/octet-stream");
    EXPECT_EQ(posted.header("X-Tolvan-Token"), m_invite.token.toLatin1());
    EXPECT_EQ(posted.header("X-Tolvan-Sender"), test::rfcPublic.toLatin1());
    EXPECT_TRUE(posted.values("X-Tolvan-Time").isEmpty());
    EXPECT_TRUE(posted.values("X-Tolvan-Signature").isEmpty());
    EXPECT_EQ(m_server.inboxes()[m_invite.inbox].packages.value(0).bytes, sealed);

    m_server.clearLog();
    m_server.setFeedbackInbox(m_invite.inbox);
    ASSERT_TRUE(await(Mailbox::postFeedback("feedback bytes")));
    const auto& feedback = only();
    EXPECT_EQ(feedback.path, "/v1/feedback");
    EXPECT_EQ(feedback.body, "feedback bytes");
    EXPECT_EQ(feedback.header("X-Tolvan-Sender"), test::rfcPublic.toLatin1());
    for (const char* absent : {"X-Tolvan-Token", "X-Tolvan-Time", "X-Tolvan-Signature"})
        EXPECT_TRUE(feedback.values(absent).isEmpty()) << absent;
    EXPECT_EQ(log.entries().filter("mailbox:"),
              (QStringList{"INFO output: mailbox: package posted", "INFO output: mailbox: feedback posted"}));
}

TEST_F(MailboxTransfersTest, RefusedUploadsFailWithTheServiceCodeAndLogNothing)
{
    m_server.setFeedbackInbox(std::nullopt);
    Invite revoked = m_invite;
    revoked.token = base64url(QByteArray(32, 'x')); // never registered
    LogCapture log;
    const auto package = await(Mailbox::post("x", revoked));
    ASSERT_FALSE(package);
    EXPECT_EQ(package.error(), Mailbox::Error::of(Mailbox::Failure{403, "bad_token"}));
    const auto feedback = await(Mailbox::postFeedback("x"));
    ASSERT_FALSE(feedback);
    EXPECT_EQ(feedback.error().failure.code, "feedback_off");
    EXPECT_TRUE(log.entries().filter("mailbox:").isEmpty());
}

TEST_F(MailboxTransfersTest, ReplyAndLinkNameTheTokenByTheSyncsHash)
{
    const QString syncedHash = m_server.inboxes()[m_invite.inbox].tokens.firstKey();
    ASSERT_TRUE(await(Mailbox::postReply("reply \xff bytes", m_invite.token)));
    const auto reply = bodyOf(only());
    EXPECT_EQ(reply.keys(), (QStringList{"body", "to"}));
    EXPECT_EQ(reply.value("to").toString(), syncedHash);
    EXPECT_EQ(fromBase64url(reply.value("body").toString()), QByteArray("reply \xff bytes"));
    EXPECT_FALSE(reply.value("body").toString().contains('='));
    EXPECT_EQ(only().verdict, "ok"); // signed with the inbox's key

    m_server.clearLog();
    const auto id = await(Mailbox::postLink("blob", m_invite.token));
    ASSERT_TRUE(id) << id.error().caseName().toStdString();
    const auto link = bodyOf(only());
    EXPECT_EQ(link.keys(), (QStringList{"blob", "to"}));
    EXPECT_EQ(link.value("to").toString(), syncedHash);
    EXPECT_EQ(m_server.links().value(*id), base64url("blob").toLatin1());
}

TEST_F(MailboxTransfersTest, ATokenThatIsNotBase64urlSendsNothing)
{
    const QString broken = QStringLiteral("not base64url!");
    EXPECT_TRUE(await(Mailbox::postReply("r", broken)));
    const auto link = await(Mailbox::postLink("b", broken));
    ASSERT_FALSE(link);
    EXPECT_EQ(link.error(), Mailbox::Error::of(Mailbox::Failure{0, "bad_request"}));
    EXPECT_TRUE(m_server.log().isEmpty());
}

TEST_F(MailboxTransfersTest, RepliesComeInTheServiceOrderAndAreDeleted)
{
    ASSERT_TRUE(await(Mailbox::postReply("first", m_invite.token)));
    ASSERT_TRUE(await(Mailbox::postReply(QByteArray(1000, '\x01'), m_invite.token)));
    m_server.clearLog();
    const auto replies = await(Mailbox::fetchReplies(m_invite));
    ASSERT_TRUE(replies);
    ASSERT_EQ(replies->size(), 2);
    EXPECT_EQ(replies->at(0).body, "first");
    EXPECT_EQ(replies->at(1).body, QByteArray(1000, '\x01'));
    const auto& listed = only();
    EXPECT_EQ(listed.verdict, "ok"); // signed by the sender
    EXPECT_EQ(listed.header("X-Tolvan-Token"), m_invite.token.toLatin1());
    EXPECT_EQ(listed.header("X-Tolvan-Sender"), test::rfcPublic.toLatin1());
    EXPECT_FALSE(listed.header("X-Tolvan-Signature").isEmpty());

    await(Mailbox::deleteReply(replies->at(0).id, m_invite));
    EXPECT_EQ(m_server.replies().size(), 1);
    // Gone already, or an id that would leave its path segment: no error.
    await(Mailbox::deleteReply(replies->at(0).id, m_invite));
    m_server.clearLog();
    await(Mailbox::deleteReply("../../tokens/x", m_invite));
    EXPECT_TRUE(m_server.log().isEmpty());
    EXPECT_EQ(m_server.replies().size(), 1);
}

TEST_F(MailboxTransfersTest, ReplyListDecoding)
{
    const struct {
        QByteArray json;
        std::optional<QList<Mailbox::WaitingReply>> expected; // none: the call fails
    } cases[] = {
        {"[]", QList<Mailbox::WaitingReply>{}},
        // Unpadded, padded, the standard alphabet; one not base64 left out.
        {R"([{"id":"a","body":"aGk"},{"id":"b","body":"!!"},{"id":"c","body":"aGk="},{"id":"d","body":"-_8"}])",
         QList<Mailbox::WaitingReply>{{"a", "hi"}, {"c", "hi"}, {"d", "\xfb\xff"}}},
        {R"([{"id":"a","body":"aGk","extra":1}])", QList<Mailbox::WaitingReply>{{"a", "hi"}}},
        {R"([{"id":"a","body":"aGk"},{"body":"aGk"}])", std::nullopt},
        {R"([{"id":"a"}])", std::nullopt},
        {R"([{"id":7,"body":"aGk"}])", std::nullopt},
        {R"({"id":"a","body":"aGk"})", std::nullopt},
        {"not json", std::nullopt},
    };
    for (const auto& c : cases) {
        m_server.clearOverrides();
        answerReplies(c.json);
        const auto replies = await(Mailbox::fetchReplies(m_invite));
        if (c.expected) {
            ASSERT_TRUE(replies) << c.json.toStdString();
            EXPECT_EQ(*replies, *c.expected) << c.json.toStdString();
        } else {
            EXPECT_FALSE(replies) << c.json.toStdString();
        }
    }
}

TEST_F(MailboxTransfersTest, LargeReplyListsStayBounded)
{
    // 10,000 entries are read; a 20 MB body is one entry like any other.
    QByteArray many = "[";
    for (int i = 0; i < 10'000; ++i)
        many += (i ? "," : "") + QByteArray(R"({"id":")") + QByteArray::number(i) + R"(","body":"aGk"})";
    many += "]";
    answerReplies(many);
    const auto listed = await(Mailbox::fetchReplies(m_invite));
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->size(), 10'000);

    m_server.clearOverrides();
    const QByteArray big(20'000'000, 'A');
    answerReplies(R"([{"id":"big","body":")" + big + R"("}])");
    const auto large = await(Mailbox::fetchReplies(m_invite));
    ASSERT_TRUE(large);
    ASSERT_EQ(large->size(), 1);
    EXPECT_EQ(large->at(0).body.size(), 15'000'000);
}

TEST_F(MailboxTransfersTest, LinksReadBackWithoutKeys)
{
    const auto id = await(Mailbox::postLink(QByteArray("\x00\x01sealed", 8), m_invite.token));
    ASSERT_TRUE(id);
    withoutKeys();
    m_server.clearLog();
    const auto blob = await(Mailbox::getLink(*id));
    ASSERT_TRUE(blob);
    EXPECT_EQ(*blob, QByteArray("\x00\x01sealed", 8));
    EXPECT_TRUE(only().values("X-Tolvan-Signature").isEmpty());
    EXPECT_TRUE(only().values("X-Tolvan-Time").isEmpty());

    const auto gone = await(Mailbox::getLink("AAAAAAAA"));
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().failure.status, 404);

    m_server.addLink("brokenAA", "not base64url!");
    const auto broken = await(Mailbox::getLink("brokenAA"));
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error(), Mailbox::Error::of(Mailbox::Failure{0, "bad_request"}));
}

TEST_F(MailboxTransfersTest, WithoutKeysNothingIsSent)
{
    withoutKeys();
    const Mailbox::Error noKeys = Mailbox::Error::of(Mailbox::Error::Kind::noKeys);
    EXPECT_EQ(await(Mailbox::post("x", m_invite)).error(), noKeys);
    EXPECT_EQ(await(Mailbox::postReply("x", m_invite.token)).error(), noKeys);
    EXPECT_EQ(await(Mailbox::fetchReplies(m_invite)).error(), noKeys);
    EXPECT_EQ(await(Mailbox::postLink("x", m_invite.token)).error(), noKeys);
    EXPECT_EQ(await(Mailbox::postFeedback("x")).error(), noKeys);
    await(Mailbox::deleteReply("1", m_invite));
    EXPECT_TRUE(m_server.log().isEmpty());
}

} // namespace
} // namespace tolvan
