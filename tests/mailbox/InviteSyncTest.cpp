// The maker's invite sync against the test server, over a real invite
// store: which requests go out, in which order, with which bodies, and what
// each answer leaves in the store, the outcome and the log.
#include "MailboxFixture.h"

#include "exchange/AtRest.h"
#include "support/LogCapture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace tolvan;
using namespace std::chrono_literals;
using Behaviour = tolvan::test::MailboxServer::Behaviour;
using Times = tolvan::test::MailboxServer::Times;
using Mailbox::Failure;
using tolvan::test::LogCapture;

namespace {

const QString reviewerKey = QString::fromLatin1(QByteArray(32, 'r').toBase64(QByteArray::Base64UrlEncoding
                                                                              | QByteArray::OmitTrailingEquals));

class InviteSyncTest : public test::MailboxTest {
protected:
    QString make(bool bound = false)
    {
        const auto invite = m_store->make(std::nullopt, QStringLiteral("shop"),
                                          bound ? std::optional(InviteStore::Reviewer{reviewerKey, "Rita"}) : std::nullopt);
        EXPECT_TRUE(invite);
        return m_store->file().invites.last().token;
    }
    InviteStore::Made made(const QString& token) const { return *m_store->invite(token); }
    QString inbox() const { return m_store->file().inbox; }
    QString tokensPath() const { return "/inboxes/" + inbox() + "/tokens"; }
    QString hash(const QString& token) const { return *Mailbox::tokenHash(token); }
    // The server already holds the inbox, as after an earlier run.
    void serverKnowsInbox()
    {
        m_server.addInbox(inbox(), QByteArray::fromBase64(test::rfcPublic.toLatin1(), QByteArray::Base64UrlEncoding));
    }
    Mailbox::SyncOutcome sync() { return await(Mailbox::syncInvites()); }
    QStringList sent() const
    {
        QStringList lines;
        for (const auto& logged : m_server.log())
            lines << QString::fromLatin1(logged.method) + " " + logged.path;
        return lines;
    }
    QStringList syncLog(const LogCapture& log) const { return log.entries().filter("not synced"); }
};

} // namespace

TEST_F(InviteSyncTest, NothingPendingAndTheInboxKnownSendsNothing)
{
    m_store->markInboxKnown();
    const QString live = make();
    m_store->setRegistered(live, true);
    const QString gone = make();
    m_store->revoke(gone); // never registered: nothing to withdraw
    const Mailbox::SyncOutcome outcome = sync();
    EXPECT_EQ(outcome, Mailbox::SyncOutcome{});
    EXPECT_TRUE(m_server.log().isEmpty());
}

TEST_F(InviteSyncTest, WithoutInvitesOnlyTheInboxIsRegistered)
{
    ASSERT_FALSE(m_store->file().inboxRegistered);
    EXPECT_EQ(sync(), Mailbox::SyncOutcome{});
    ASSERT_EQ(sent(), QStringList{"POST /v1/inboxes"});
    const QJsonObject body = QJsonDocument::fromJson(m_server.log()[0].body).object();
    EXPECT_EQ(body.keys(), (QStringList{"inbox", "signKey"}));
    EXPECT_EQ(body.value("inbox").toString(), inbox());
    EXPECT_EQ(body.value("signKey").toString(), test::rfcPublic);
    EXPECT_EQ(m_server.log()[0].verdict, "ok");
    EXPECT_TRUE(m_store->file().inboxRegistered);
    // And the file says so.
    EXPECT_TRUE(InviteStore(m_invitesPath, m_clock).file().inboxRegistered);
}

TEST_F(InviteSyncTest, WithdrawalsThenTheInboxThenTokensInStoreOrder)
{
    const QString expired = make();
    m_clock.advance(std::chrono::seconds(InviteStore::lifetimeSeconds + 60));
    const QString withdrawn = make();
    m_store->setRegistered(withdrawn, true);
    m_store->revoke(withdrawn);
    const QString fresh = make();
    const QString neverRegistered = make();
    m_store->revoke(neverRegistered);
    const QString bound = make(true);
    const QString live = make();
    m_store->setRegistered(live, true);
    const QString second = make();
    m_store->markInboxKnown();
    serverKnowsInbox();
    m_server.addToken(inbox(), hash(withdrawn), {made(withdrawn).expiresAt.toSecsSinceEpoch(), std::nullopt});

    LogCapture log;
    EXPECT_EQ(sync(), Mailbox::SyncOutcome{});
    EXPECT_EQ(sent(), (QStringList{"DELETE /v1" + tokensPath() + "/" + hash(withdrawn), "POST /v1/inboxes",
                                   "POST /v1" + tokensPath(), "POST /v1" + tokensPath(), "POST /v1" + tokensPath()}));
    for (const auto& logged : m_server.log())
        EXPECT_EQ(logged.verdict, "ok") << logged.path.toStdString();
    const auto body = [&](int i) { return QJsonDocument::fromJson(m_server.log()[i].body).object(); };
    EXPECT_EQ(body(2).keys(), (QStringList{"expiresAt", "tokenHash"}));
    EXPECT_EQ(body(2).value("tokenHash").toString(), hash(fresh));
    // Whole seconds, written as a JSON integer.
    EXPECT_TRUE(m_server.log()[2].body.contains(
        "\"expiresAt\":" + QByteArray::number(made(fresh).expiresAt.toSecsSinceEpoch()) + ","));
    EXPECT_EQ(body(3).keys(), (QStringList{"boundTo", "expiresAt", "tokenHash"}));
    EXPECT_EQ(body(3).value("boundTo").toString(), *made(bound).serverFingerprint());
    EXPECT_EQ(body(3).value("boundTo").toString().size(), 14);
    EXPECT_EQ(body(4).value("tokenHash").toString(), hash(second));

    EXPECT_FALSE(made(withdrawn).registered);
    EXPECT_FALSE(made(neverRegistered).registered);
    EXPECT_FALSE(made(expired).registered);
    for (const QString& token : {fresh, bound, second, live})
        EXPECT_TRUE(made(token).registered);
    EXPECT_TRUE(syncLog(log).isEmpty());
}

TEST_F(InviteSyncTest, WithdrawalAnswers)
{
    const struct {
        Behaviour answer;
        bool stillRegistered;
        const char* logged; // empty: nothing logged
    } cases[] = {
        {Behaviour::error(404, "gone"), false, ""},
        {Behaviour::answer(404), false, ""},
        {Behaviour::error(409, "no_token"), false, ""},
        {Behaviour::error(410, "no_inbox"), false, ""},
        {Behaviour::stall(), true, "ERROR output: mailbox: revocation not synced: offline"},
        {Behaviour::error(503, "busy"), true, "ERROR output: mailbox: revocation not synced: busy"},
        {Behaviour::answer(500), true, "ERROR output: mailbox: revocation not synced: http_500"},
    };
    configure(m_server.baseUrl(), 300ms);
    m_store->markInboxKnown();
    for (const auto& c : cases) {
        const QString token = make();
        m_store->setRegistered(token, true);
        m_store->revoke(token);
        m_server.clearOverrides();
        m_server.on("DELETE", "/inboxes/.*", c.answer);
        m_server.clearLog();
        LogCapture log;
        EXPECT_EQ(sync(), Mailbox::SyncOutcome{});
        EXPECT_EQ(made(token).registered, c.stillRegistered) << c.logged;
        EXPECT_EQ(syncLog(log), QString::fromUtf8(c.logged).isEmpty() ? QStringList() : QStringList{c.logged});
        // Only this invite is withdrawn: the earlier ones are done or still to do.
        EXPECT_EQ(m_server.requests("DELETE", tokensPath() + "/" + hash(token)).size(), 1) << c.logged;
        if (c.stillRegistered)
            m_store->setRegistered(token, false); // out of the next case's way
    }
}

TEST_F(InviteSyncTest, TokenAnswers)
{
    configure(m_server.baseUrl(), 300ms);
    serverKnowsInbox();
    m_store->markInboxKnown();

    // Known to the service already: registered, an earlier refusal cleared.
    const QString known = make();
    m_store->setRefused(known, QStringLiteral("too_many"));
    m_server.addToken(inbox(), hash(known), {});
    LogCapture log;
    EXPECT_EQ(sync(), Mailbox::SyncOutcome{});
    EXPECT_TRUE(made(known).registered);
    EXPECT_EQ(made(known).refused, std::nullopt);
    EXPECT_EQ(m_server.log().last().status, 409);

    // Offline: in the outcome, not in the store; refused: in both.
    const QString unreachable = make();
    const QString refused = make();
    m_server.on("POST", "/inboxes/[^/]+/tokens", Behaviour::cut(201, "{}", 0), Times::once);
    m_server.on("POST", "/inboxes/[^/]+/tokens", Behaviour::error(403, "bad_token"), Times::once);
    const Mailbox::SyncOutcome outcome = sync();
    EXPECT_EQ(outcome.failure, std::nullopt);
    EXPECT_EQ(outcome.refused, (QMap<QString, Failure>{{unreachable, Failure::offline()}, {refused, {403, "bad_token"}}}));
    EXPECT_FALSE(made(unreachable).registered);
    EXPECT_EQ(made(unreachable).refused, std::nullopt);
    EXPECT_FALSE(made(refused).registered);
    EXPECT_EQ(made(refused).refused, "bad_token");
    EXPECT_EQ(syncLog(log), (QStringList{"ERROR output: mailbox: invite not synced: offline",
                                         "ERROR output: mailbox: invite not synced: bad_token"}));

    // Both are pending again: the next run registers them and clears the refusal.
    EXPECT_EQ(sync(), Mailbox::SyncOutcome{});
    EXPECT_TRUE(made(unreachable).registered);
    EXPECT_TRUE(made(refused).registered);
    EXPECT_EQ(made(refused).refused, std::nullopt);
}

TEST_F(InviteSyncTest, ARefusedInboxRefusesEveryPendingInviteAndSendsNoToken)
{
    const QString first = make();
    const QString second = make();
    const QString done = make();
    m_store->setRegistered(done, true);
    m_server.on("POST", "/inboxes", Behaviour::error(503, "busy"));
    LogCapture log;
    const Mailbox::SyncOutcome outcome = sync();
    EXPECT_EQ(outcome.failure, (Failure{503, "busy"}));
    EXPECT_TRUE(outcome.refused.isEmpty());
    EXPECT_EQ(sent(), QStringList{"POST /v1/inboxes"});
    EXPECT_EQ(made(first).refused, "busy");
    EXPECT_EQ(made(second).refused, "busy");
    EXPECT_EQ(made(done).refused, std::nullopt);
    EXPECT_FALSE(m_store->file().inboxRegistered);
    EXPECT_EQ(syncLog(log), QStringList{"ERROR output: mailbox: inbox not synced: busy"});

    // Offline: nothing recorded.
    m_store->setRefused(first, std::nullopt);
    m_server.clearOverrides();
    m_server.on("POST", "/inboxes", Behaviour::cut(200, "{}", 0));
    EXPECT_EQ(sync().failure, Failure::offline());
    EXPECT_EQ(made(first).refused, std::nullopt);
    EXPECT_EQ(made(second).refused, "busy");
}

TEST_F(InviteSyncTest, TwoOverlappingRunsRegisterOnce)
{
    const QString token = make();
    LogCapture log;
    QFuture<Mailbox::SyncOutcome> one = Mailbox::syncInvites();
    QFuture<Mailbox::SyncOutcome> two = Mailbox::syncInvites();
    EXPECT_EQ(await(one), Mailbox::SyncOutcome{});
    EXPECT_EQ(await(two), Mailbox::SyncOutcome{});
    EXPECT_TRUE(made(token).registered);
    EXPECT_EQ(made(token).refused, std::nullopt);
    EXPECT_TRUE(syncLog(log).isEmpty());
    EXPECT_EQ(m_server.requests("POST", tokensPath()).size(), 2);
    EXPECT_EQ(m_server.inboxes()[inbox()].tokens.size(), 1);
}

TEST_F(InviteSyncTest, ATokenThatIsNotBase64urlIsNeverSentNorNamed)
{
    // Written by hand, sealed as the store seals its tokens: it opens, but
    // to a text that has no hash.
    const QString sealed = *AtRest::sealForDisk(QStringLiteral("not a token!"));
    const QDateTime now = m_clock.now();
    const QJsonObject invite{{"token", sealed},
                             {"label", "L"},
                             {"createdAt", now.toString(Qt::ISODate)},
                             {"expiresAt", now.addDays(30).toString(Qt::ISODate)},
                             {"revoked", false},
                             {"registered", false}};
    QJsonObject revoked = invite;
    revoked["revoked"] = true;
    revoked["registered"] = true;
    const QJsonObject file{{"inbox", "AAECAwQFBgcICQoLDA0ODw"}, {"inboxRegistered", true}, {"invites", QJsonArray{invite, revoked}}};
    QFile out(m_invitesPath);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(QJsonDocument(file).toJson());
    out.close();
    m_store = std::make_unique<InviteStore>(m_invitesPath, m_clock);
    ASSERT_EQ(m_store->file().invites.size(), 2);

    EXPECT_EQ(sync(), Mailbox::SyncOutcome{});
    EXPECT_TRUE(m_server.log().isEmpty());
    EXPECT_TRUE(m_store->file().invites[1].registered);
}
