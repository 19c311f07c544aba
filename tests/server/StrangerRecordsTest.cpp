// What anybody may make on the built service without an invite: inboxes,
// and in them invite tokens, replies and short links. Each is counted per
// client address and day and against its own inbox, and none stays for
// ever: an unbound token lives 30 days at most, a link goes with its token
// or its time, an inbox that holds nothing goes once its owner stays away.
// The service's clock moves on as a restart with its wall clock shifted;
// the janitor runs at every start.
#include "Service.h"

#include <gtest/gtest.h>

#include "support/QtPrinters.h"
#include "support/WaitUntil.h"

#include <QCryptographicHash>

namespace tolvan {
namespace {

using test::Answer;
using test::b64;
using test::Call;

constexpr qint64 day = 86'400;

QByteArray tokenHashOf(const QByteArray& token)
{
    return b64(QCryptographicHash::hash(token, QCryptographicHash::Sha256));
}

// Someone with a key of their own and an inbox id for it.
struct Owner {
    SigningKey key;
    QByteArray inbox;
};

Owner ownerOf(char seed)
{
    return Owner{*SigningKey::fromRaw(QByteArray(32, seed)), b64(QByteArray("inbox-of-") + seed + "-12345")};
}

class StrangerRecordsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    // The service on the test's data folder, its clock `shift` seconds on;
    // the log holds one more line of the janitor when `janitorSays` is given.
    void start(const QStringList& options, qint64 shift = 0, const QByteArray& janitorSays = {})
    {
        const qsizetype logged = m_service ? m_service->log().size() : 0;
        m_shift = shift;
        m_service.reset();
        m_service.emplace(m_dir.path() + "/data", options, test::clockShiftedBy(shift));
        ASSERT_TRUE(m_service->running()) << m_service->log().toStdString();
        if (janitorSays.isEmpty())
            return;
        ASSERT_TRUE(test::waitUntil([&] { return m_service->log().mid(logged).contains(janitorSays); }, 10'000))
            << m_service->log().mid(logged).toStdString();
    }

    // A signing time not used before, within the skew of the service's clock.
    qint64 nextTime()
    {
        m_time = std::max(m_time + 1, test::nowSeconds() + m_shift - 200);
        return m_time;
    }
    Answer send(const Call& call, const char* from = nullptr)
    {
        return test::exchange(m_service->port(), call, 20'000, from);
    }
    Call owned(const Owner& owner, QByteArray method, QByteArray path, QByteArray body = {})
    {
        Call call{std::move(method), "/v1/inboxes/" + owner.inbox + path, std::move(body), {}, {}, {}};
        return call.signedBy(owner.key, nextTime());
    }
    Answer registerInbox(const Owner& owner, const char* from = nullptr)
    {
        const QByteArray body = R"({"inbox":")" + owner.inbox + R"(","signKey":")" + b64(owner.key.publicKey()) + "\"}";
        return send(Call{"POST", "/v1/inboxes", body, {}, {}, {}}.signedBy(owner.key, nextTime()), from);
    }
    Answer addToken(const Owner& owner, const QByteArray& token, qint64 expiresAt, const char* from = nullptr)
    {
        const QByteArray body =
            R"({"tokenHash":")" + tokenHashOf(token) + R"(","expiresAt":)" + QByteArray::number(expiresAt) + '}';
        return send(owned(owner, "POST", "/tokens", body), from);
    }
    // A link's or a reply's answer: `kind` is "links" or "replies".
    Answer post(const Owner& owner, const QByteArray& kind, const QByteArray& token, qsizetype bytes,
                const char* from = nullptr)
    {
        const QByteArray member = kind == "links" ? "blob" : "body";
        const QByteArray body =
            R"({"to":")" + tokenHashOf(token) + R"(",")" + member + R"(":")" + QByteArray(bytes, 'A') + "\"}";
        return send(owned(owner, "POST", '/' + kind, body), from);
    }
    Answer upload(const Owner& owner, const QByteArray& token, const QByteArray& bytes, const SigningKey& sender)
    {
        Call call{"POST", "/v1/inboxes/" + owner.inbox + "/packages", bytes, {}, {}, {}};
        return send(call.header("X-Tolvan-Token", b64(token)).header("X-Tolvan-Sender", b64(sender.publicKey())));
    }
    Answer listing(const Owner& owner) { return send(owned(owner, "GET", "/packages")); }
    Answer getLink(const QByteArray& id) { return send(Call{"GET", "/v1/links/" + id, {}, {}, {}, {}}); }
    static QByteArray linkId(const Answer& answer) { return answer.body.mid(7, 8); }
    static QByteArray codeOf(const Answer& answer)
    {
        const qsizetype at = answer.body.indexOf(R"("error":")");
        return at < 0 ? QByteArray() : answer.body.mid(at + 9, answer.body.indexOf('"', at + 9) - at - 9);
    }

    QTemporaryDir m_dir;
    std::optional<test::Service> m_service;
    qint64 m_shift = 0;
    qint64 m_time = 0;
    SigningKey m_reviewer = *SigningKey::fromRaw(QByteArray(32, 'r'));
};

TEST_F(StrangerRecordsTest, InboxesTokensRepliesAndLinksAreCountedPerClientAddressADay)
{
    ASSERT_NO_FATAL_FAILURE(start({"--address-inboxes", "2", "--address-records", "4"}));
    const Owner a = ownerOf('a'), b = ownerOf('b'), c = ownerOf('c');
    EXPECT_EQ(registerInbox(a).status, 200);
    EXPECT_EQ(registerInbox(b).status, 200);
    const Answer third = registerInbox(c);
    EXPECT_EQ(third.status, 429);
    EXPECT_EQ(codeOf(third), "address_limit");
    EXPECT_EQ(registerInbox(a).status, 200) << "an inbox registered again is no new one";
    EXPECT_EQ(registerInbox(c, "127.0.0.2").status, 200) << "another address has a day of its own";

    // Four records a day from one address, whichever kind and inbox.
    const qint64 inAWeek = test::nowSeconds() + 7 * day;
    EXPECT_EQ(addToken(a, "first-token", inAWeek).status, 201);
    EXPECT_EQ(post(a, "links", "first-token", 100).status, 201);
    EXPECT_EQ(post(a, "replies", "first-token", 100).status, 201);
    EXPECT_EQ(addToken(b, "second-token", inAWeek).status, 201);
    for (const QByteArray kind : {"links", "replies"}) {
        const Answer refused = post(a, kind, "first-token", 100);
        EXPECT_EQ(refused.status, 429) << kind.constData();
        EXPECT_EQ(codeOf(refused), "address_limit") << kind.constData();
    }
    EXPECT_EQ(codeOf(addToken(a, "third-token", inAWeek)), "address_limit");
    EXPECT_EQ(addToken(a, "first-token", inAWeek).status, 409) << "a token synced again is neither counted nor refused";
    EXPECT_EQ(post(a, "replies", "first-token", 100, "127.0.0.2").status, 201);
    EXPECT_EQ(m_service->select("SELECT count(*) FROM links UNION ALL SELECT count(*) FROM replies"),
              (QList<QByteArray>{"1", "2"}));
    EXPECT_TRUE(m_service->log().contains("address_limit: the client address's daily records"));
    EXPECT_TRUE(m_service->log().contains("address_limit: the client address's daily inboxes"));
}

// As it was measured: a stranger's links of 64 KB filled a service of 8 MB
// and an honest upload to another inbox was refused. Now the stranger's
// own inbox is full at its megabyte.
TEST_F(StrangerRecordsTest, RepliesAndLinksFillTheirOwnInboxNotTheService)
{
    ASSERT_NO_FATAL_FAILURE(start({"--max-stored-mb", "8", "--inbox-mb", "1"}));
    const Owner stranger = ownerOf('s'), maker = ownerOf('m');
    ASSERT_EQ(registerInbox(stranger).status, 200);
    ASSERT_EQ(addToken(stranger, "stranger-token", test::nowSeconds() + day).status, 201);
    int links = 0;
    Answer answer;
    for (; links < 125; ++links) {
        answer = post(stranger, "links", "stranger-token", 60'000);
        if (answer.status != 201)
            break;
    }
    EXPECT_EQ(links, 17) << "17 links of 60,000 bytes fit in a megabyte";
    EXPECT_EQ(answer.status, 507);
    EXPECT_EQ(codeOf(answer), "inbox_full");
    EXPECT_EQ(codeOf(post(stranger, "replies", "stranger-token", 60'000)), "inbox_full");
    const Answer upload = this->upload(stranger, "stranger-token", QByteArray(60'000, 'p'), m_reviewer);
    EXPECT_EQ(upload.status, 507) << "the links count against the inbox's packages too";
    EXPECT_EQ(codeOf(upload), "inbox_full");

    ASSERT_EQ(registerInbox(maker).status, 200);
    ASSERT_EQ(addToken(maker, "maker-token", test::nowSeconds() + day).status, 201);
    EXPECT_EQ(this->upload(maker, "maker-token", QByteArray(350'000, 'h'), m_reviewer).status, 201);
    EXPECT_EQ(this->upload(maker, "maker-token", QByteArray(350'000, 'i'), m_reviewer).status, 201);
    ASSERT_NO_FATAL_FAILURE(start({"--max-stored-mb", "8", "--inbox-mb", "1"}));
    EXPECT_EQ(post(maker, "links", "maker-token", 60'000).status, 201) << "after a restart too";
}

TEST_F(StrangerRecordsTest, TokensLinksAndIdleInboxesExpireAsTheClockGoesOn)
{
    const QStringList options{"--inbox-idle-days", "60"};
    ASSERT_NO_FATAL_FAILURE(start(options));
    const qint64 now = test::nowSeconds();
    const Owner stranger = ownerOf('s'), maker = ownerOf('m'), idle = ownerOf('i');
    for (const Owner& owner : {stranger, maker, idle})
        ASSERT_EQ(registerInbox(owner).status, 200);

    // The client's invites run 30 days from their making; a client clock a
    // little ahead is taken at its word, a year is cut to 30 days.
    struct Row {
        const char* token;
        qint64 sent;
        qint64 kept;
    };
    const Row rows[] = {{"as-the-client", now + 30 * day, now + 30 * day},
                        {"clock-ahead", now + 30 * day + 200, now + 30 * day + 200},
                        {"for-a-year", now + 365 * day, now + 30 * day + 300}};
    for (const Row& row : rows) {
        ASSERT_EQ(addToken(stranger, row.token, row.sent).status, 201) << row.token;
        const QByteArray sql = "SELECT expires_at FROM tokens WHERE hash = '" + tokenHashOf(row.token) + "'";
        const QList<QByteArray> kept = m_service->select(sql.constData());
        ASSERT_EQ(kept.size(), 1) << row.token;
        EXPECT_GE(kept[0].toLongLong(), row.kept) << row.token;
        EXPECT_LE(kept[0].toLongLong(), row.kept + (test::nowSeconds() - now)) << row.token;
    }
    EXPECT_TRUE(m_service->log().contains("its expiry cut to 30 days"));
    const Answer strangersLink = post(stranger, "links", "for-a-year", 100);
    ASSERT_EQ(strangersLink.status, 201);
    // The maker's invite is bound by its first package: the token stays,
    // its link does not.
    ASSERT_EQ(addToken(maker, "bound", now + 30 * day).status, 201);
    ASSERT_EQ(upload(maker, "bound", "edits", m_reviewer).status, 201);
    const Answer makersLink = post(maker, "links", "bound", 100);
    ASSERT_EQ(makersLink.status, 201);

    // 40 days on.
    ASSERT_NO_FATAL_FAILURE(start(options, 40 * day, "janitor: 1 package(s), 1 link(s) and 0 idle inbox(es) expired"));
    EXPECT_EQ(getLink(linkId(strangersLink)).status, 404) << "gone with its token";
    EXPECT_EQ(getLink(linkId(makersLink)).status, 404) << "gone with its time";
    EXPECT_EQ(m_service->select("SELECT count(*) FROM tokens"), QList<QByteArray>{"1"}) << "the bound one";
    EXPECT_EQ(listing(stranger).status, 200) << "a stranger who comes back keeps the inbox a while longer";

    // 70 days on: the inbox nobody came for goes; the one whose owner came
    // 30 days ago and the one with a bound token stay.
    ASSERT_NO_FATAL_FAILURE(start(options, 70 * day, "janitor: 0 package(s), 0 link(s) and 1 idle inbox(es) expired"));
    const Answer gone = listing(idle);
    EXPECT_EQ(gone.status, 404);
    EXPECT_EQ(codeOf(gone), "no_inbox");
    EXPECT_EQ(listing(stranger).body, "[]");
    EXPECT_EQ(listing(maker).body, "[]");
    EXPECT_EQ(registerInbox(idle).status, 200) << "its owner registers it again as the client does";
}

// A used signing time must stay in the ledger for as long as a request with
// it can be taken: neither a clock that steps two days ahead and back again
// nor a crash of the service may let a request be taken twice.
TEST_F(StrangerRecordsTest, AClockThatStepsAheadAndBackLetsNoRequestBeTakenTwice)
{
    const QStringList options{"--retention-days", "1"};
    ASSERT_NO_FATAL_FAILURE(start(options));
    const Owner maker = ownerOf('m');
    ASSERT_EQ(registerInbox(maker).status, 200);
    ASSERT_EQ(addToken(maker, "token", test::nowSeconds() + day).status, 201);
    ASSERT_EQ(upload(maker, "token", "edits", m_reviewer).status, 201);
    const Call once = owned(maker, "GET", "/packages");
    ASSERT_EQ(send(once).status, 200);
    ASSERT_EQ(send(once).status, 401) << "taken once";

    // The janitor's run two days on is seen by the package it removes.
    ASSERT_NO_FATAL_FAILURE(start(options, 2 * day, "janitor: 1 package(s)"));
    ASSERT_NO_FATAL_FAILURE(start(options, 0));
    const Answer replayed = send(once);
    EXPECT_EQ(replayed.status, 401) << replayed.body.constData();
    EXPECT_EQ(codeOf(replayed), "bad_signature");

    // A time is taken without waiting for the disk, and still outlives a
    // kill -9 of the service.
    const Call another = owned(maker, "GET", "/packages");
    ASSERT_EQ(send(another).status, 200);
    m_service->crash();
    ASSERT_NO_FATAL_FAILURE(start(options, 0));
    EXPECT_EQ(send(another).status, 401);
}

} // namespace
} // namespace tolvan
