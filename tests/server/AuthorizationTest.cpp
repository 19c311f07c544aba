// Every route of the built service against every kind of caller: the
// inbox's owner, a token holder, the sender a token is bound to, another
// sender, a stranger, a revoked and an expired token, a replayed request.
#include "Service.h"
#include "Nginx.h"

#include <gtest/gtest.h>

#include "exchange/Crypto.h"
#include "support/QtPrinters.h"

#include <QCryptographicHash>

#include <poll.h>

namespace tolvan {
namespace {

using test::b64;

using test::Answer;
using test::Call;

// Builds a signing key from 32 bytes that all equal `fill`, so the same letter gives the same key
// on every run and across restarts of the service.
SigningKey keyOf(char fill)
{
    return *SigningKey::fromRaw(QByteArray(32, fill));
}

// The service is only ever given this base64 SHA-256 of a token: it is the tokenHash when adding
// one, the last path segment when revoking it, and the "to" of replies and links.
QByteArray hashOf(const QByteArray& token)
{
    return b64(QCryptographicHash::hash(token, QCryptographicHash::Sha256));
}

// The first 10 bytes of the SHA-256 of the public key, in base64; a token body carries it as
// boundTo to tie the token to that sender.
QByteArray fingerprintOf(const SigningKey& key)
{
    return b64(QCryptographicHash::hash(key.publicKey(), QCryptographicHash::Sha256).left(10));
}

// Empty when the body names no error code, so a row that expects success passes an empty code to
// expect().
QByteArray codeOf(const Answer& answer)
{
    return Mailbox::errorCode(answer.body).value_or(QString()).toLatin1();
}

// On both engines: SQLite in the data folder, the records in a private
// PostgreSQL server, and two instances on PostgreSQL behind one nginx.
class AuthorizationTest : public ::testing::TestWithParam<const char*> {
protected:
    // Picks the deployment from the test parameter; exactly one of m_front or m_service is set
    // afterwards, and send() and restart() branch on which.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The table sends more unsigned requests at once than one address may.
        m_options = QStringList{"--unsigned-rate-per-address", "1000"};
        // Returns early, so m_service stays empty and every request goes to nginx's port.
        if (QByteArray(GetParam()) == "TwoBehindNginx") {
            m_front.emplace(m_dir.path() + "/data", m_options);
            ASSERT_TRUE(m_front->why().isEmpty()) << m_front->why().toStdString();
            return;
        }
        // Starts a private server and passes its connection string; otherwise ("SQLite") the
        // service keeps its records in the data folder.
        if (QByteArray(GetParam()) == "PostgreSQL") {
            m_postgres.emplace();
            ASSERT_TRUE(m_postgres->ready()) << m_postgres->why().toStdString();
            m_options << "--postgres" << m_postgres->connection();
        }
        m_service.emplace(m_dir.path() + "/data", m_options);
        ASSERT_TRUE(m_service->running()) << m_service->log().toStdString();
    }

    // A signing time not used before, within the allowed skew.
    qint64 nextTime() { return m_time++; }

    // Prefixes "/v1" and signs with `key`, or with the owner's key when none is given, at a time
    // not used before; sending the returned Call a second time is therefore a replay.
    Call owned(QByteArray method, QByteArray path, QByteArray body = {}, const SigningKey* key = nullptr)
    {
        Call call{std::move(method), "/v1" + path, std::move(body), {}, {}, {}};
        return call.signedBy(key ? *key : m_owner, nextTime());
    }
    // The token travels raw in base64 and the sender as its public key. Signing is optional
    // because the table sends uploads unsigned, while fetching or deleting replies must be signed.
    Call reviewer(QByteArray method, QByteArray path, const QByteArray& token, const SigningKey& sender, bool sign,
                  QByteArray body = {})
    {
        Call call{std::move(method), "/v1" + path, std::move(body), {}, {}, {}};
        call.header("X-Tolvan-Token", b64(token)).header("X-Tolvan-Sender", b64(sender.publicKey()));
        if (sign)
            call.signedBy(sender, nextTime());
        return call;
    }
    // Goes through nginx when that deployment is up, else straight to the single service.
    Answer send(const Call& call) { return test::exchange(m_front ? m_front->port() : m_service->port(), call); }
    // kill -9 and a start again (of one of the two behind nginx).
    void restart()
    {
        // Behind nginx only the first instance is crashed and started again; the second keeps
        // running on the shared PostgreSQL.
        if (m_front) {
            m_front->first().crash();
            m_front->first().restart();
            ASSERT_TRUE(m_front->first().running());
            return;
        }
        // The old service object goes before a new one is made on the same data folder and
        // options, so the new one starts from what was stored.
        m_service.reset();
        m_service.emplace(m_dir.path() + "/data", m_options);
        ASSERT_TRUE(m_service->running());
    }

    // One row: the call gets this status and, for a refusal, this code.
    void expect(const char* row, const Call& call, int status, const QByteArray& code = {})
    {
        // Sends once; both the status and the error code must match, and the row's label is
        // printed on a mismatch.
        const Answer answer = send(call);
        EXPECT_EQ(answer.status, status) << row << ": " << answer.body.constData();
        EXPECT_EQ(codeOf(answer), code) << row;
    }

    QTemporaryDir m_dir;
    std::optional<test::PrivatePostgres> m_postgres;
    QStringList m_options;
    std::optional<test::Service> m_service;
    // Past one machine: two instances on PostgreSQL behind one nginx.
    std::optional<test::MailboxesBehindNginx> m_front;
    // Starts 250 s in the past and rises by one per signed call. Times stay near now, within the
    // skew the service accepts (a time 400 s old is refused below), and none repeats within a
    // test.
    qint64 m_time = test::nowSeconds() - 250;
    // The key that registers m_inbox and signs the owner's calls.
    SigningKey m_owner = keyOf('o');
    // A valid key that is never the inbox's; its signed calls must look like calls to an inbox
    // that does not exist.
    SigningKey m_other = keyOf('x');
    // The sender the bound token is tied to through fingerprintOf.
    SigningKey m_sender = keyOf('s');
    // A second sender: the first to use the unbound token, and refused wherever the bound token is
    // used.
    SigningKey m_secondSender = keyOf('t');
    // Base64 of a 16-character name, the same form as the other inbox ids in these tests.
    QByteArray m_inbox = b64("inbox-of-owner-1");
};

// Rows run in order and depend on one another: tokens added here are used by later uploads, and
// the first upload on the unbound token binds it.
TEST_P(AuthorizationTest, EveryRouteAnswersEachCallerAsTheTableSays)
{
    const QByteArray inbox = "/inboxes/" + m_inbox;
    const QByteArray registration = R"({"inbox":")" + m_inbox + R"(","signKey":")" + b64(m_owner.publicKey()) + "\"}";
    const QByteArray fresh = "fresh-token-0001", bound = "bound-token-0001", revoked = "revoked-token-01",
                     expired = "expired-token-01";
    // Expiry for the live tokens: one day from now.
    const qint64 later = test::nowSeconds() + 86'400;
    // Builds the token JSON; boundTo is written only when given, so an empty value leaves the
    // token unbound.
    const auto tokenBody = [](const QByteArray& token, qint64 expiresAt, const QByteArray& boundTo = {}) {
        QByteArray body = R"({"tokenHash":")" + hashOf(token) + R"(","expiresAt":)" + QByteArray::number(expiresAt);
        if (!boundTo.isEmpty())
            body += R"(,"boundTo":")" + boundTo + '"';
        return body + '}';
    };

    // Registering: signed by the key the body brings.
    expect("register, no signature", Call{"POST", "/v1/inboxes", registration, {}, {}, {}}, 401, "bad_signature");
    // The body names the owner's key, so a valid signature by another key does not count.
    expect("register, signed by another key", owned("POST", "/inboxes", registration, &m_other), 401, "bad_signature");
    const Call registering = owned("POST", "/inboxes", registration);
    // The same Call is sent twice: the second is refused because its signing time was already
    // used.
    expect("register, owner", registering, 200);
    expect("register, replayed", registering, 401, "bad_signature");
    // Registering again with the same key and a new time succeeds, so registration can be
    // repeated.
    expect("register again, owner", owned("POST", "/inboxes", registration), 200);
    const QByteArray squat = R"({"inbox":")" + m_inbox + R"(","signKey":")" + b64(m_other.publicKey()) + "\"}";
    // Another key cannot take over an inbox that is already held, even with its own valid
    // signature.
    expect("register a held inbox, another key", owned("POST", "/inboxes", squat, &m_other), 401, "bad_signature");
    // Under the identity (a key of small order) R the identity and S = 0
    // verify for every message: whoever registered it, anyone could sign.
    const QByteArray identity = QByteArray(1, '\x01') + QByteArray(31, '\0');
    // The signature header is built by hand: R is the identity point followed by an all-zero S, 64
    // bytes in all.
    const QByteArray weak = R"({"inbox":")" + b64("inbox-of-weak-01") + R"(","signKey":")" + b64(identity) + "\"}";
    Call anyonesSignature{"POST", "/v1/inboxes", weak, {}, {}, {}};
    anyonesSignature.header("X-Tolvan-Time", QByteArray::number(nextTime()))
        .header("X-Tolvan-Signature", b64(identity + QByteArray(32, '\0')));
    expect("register, a key of small order", anyonesSignature, 401, "bad_signature");
    Call stale{"POST", "/v1/inboxes", registration, {}, {}, {}};
    // 400 s is past the allowed skew, while m_time's 250 s is within it.
    expect("register, time 400 s old", stale.signedBy(m_owner, test::nowSeconds() - 400), 401, "bad_signature");

    // Tokens: the owner's.
    expect("token, owner", owned("POST", inbox + "/tokens", tokenBody(fresh, later)), 201);
    // Bound to m_sender from the start, unlike `fresh`, which is bound by its first use.
    expect("bound token, owner", owned("POST", inbox + "/tokens", tokenBody(bound, later, fingerprintOf(m_sender))), 201);
    expect("token to revoke, owner", owned("POST", inbox + "/tokens", tokenBody(revoked, later)), 201);
    // A token that has already expired is still accepted for storage; it is refused only when
    // used.
    expect("expired token, owner", owned("POST", inbox + "/tokens", tokenBody(expired, test::nowSeconds() - 10)), 201);
    // The same hash cannot be added twice.
    expect("token again, owner", owned("POST", inbox + "/tokens", tokenBody(fresh, later)), 409, "token_exists");
    // A valid signature by a key that is not the inbox's gets no_inbox, not bad_signature: the
    // answer for an inbox that does not exist.
    expect("token, other sender", owned("POST", inbox + "/tokens", tokenBody("x", later), &m_other), 404, "no_inbox");
    // With no signature at all the answer is 401, before any inbox is looked up.
    expect("token, stranger", Call{"POST", "/v1" + inbox + "/tokens", tokenBody("x", later), {}, {}, {}}, 401,
           "bad_signature");
    expect("token, not JSON, owner", owned("POST", inbox + "/tokens", "{\"tokenHash\":"), 400, "bad_request");
    expect("revoke, other sender", owned("DELETE", inbox + "/tokens/" + hashOf(revoked), {}, &m_other), 404, "no_inbox");
    expect("revoke, stranger", Call{"DELETE", "/v1" + inbox + "/tokens/" + hashOf(revoked), {}, {}, {}, {}}, 401,
           "bad_signature");
    expect("revoke, owner", owned("DELETE", inbox + "/tokens/" + hashOf(revoked)), 200);
    expect("revoke again, owner", owned("DELETE", inbox + "/tokens/" + hashOf(revoked)), 404, "no_token");

    // Uploads: unsigned, by whoever holds a live token, as the sender it is
    // (or becomes) bound to.
    const QByteArray packages = inbox + "/packages";
    // Uploads carry no signature; the token and the sender header are enough.
    expect("upload, bound sender", reviewer("POST", packages, bound, m_sender, false, "sealed-1"), 201);
    // The first use of the unbound `fresh` token, by the second sender, which binds the token to
    // it.
    expect("upload, token holder", reviewer("POST", packages, fresh, m_secondSender, false, "sealed-2"), 201);
    expect("upload, other sender on a bound token", reviewer("POST", packages, bound, m_secondSender, false, "x"), 403,
           "wrong_sender");
    // Because of that first use, even m_sender is now the wrong sender on `fresh`.
    expect("upload, token now bound to its first sender", reviewer("POST", packages, fresh, m_sender, false, "x"), 403,
           "wrong_sender");
    expect("upload, revoked token", reviewer("POST", packages, revoked, m_sender, false, "x"), 403, "bad_token");
    expect("upload, expired token", reviewer("POST", packages, expired, m_sender, false, "x"), 403, "bad_token");
    // With no token there is nothing to check, so the answer is a malformed request, not an
    // authorization error.
    expect("upload, stranger", Call{"POST", "/v1" + packages, "x", {}, {}, {}}, 400, "bad_request");
    expect("upload, owner's signature but no token", owned("POST", packages, "x"), 400, "bad_request");
    // An unknown inbox answers like a revoked or expired token, so a token holder learns nothing
    // about which inboxes exist.
    expect("upload, unknown inbox", reviewer("POST", "/inboxes/" + b64("no-such-inbox-01") + "/packages", bound, m_sender,
                                             false, "x"),
           403, "bad_token");

    // Listing and downloading: the owner's alone.
    const Call listing = owned("GET", packages);
    const Answer list = send(listing);
    ASSERT_EQ(list.status, 200);
    // Takes the first listed package id, 36 characters (a UUID) after "id":". The download below
    // expects "sealed-1", so the list must start with the bound sender's upload.
    const QByteArray id = list.body.mid(list.body.indexOf("\"id\":\"") + 6, 36);
    ASSERT_TRUE(list.body.contains("\"tokenHash\":\"" + hashOf(bound) + '"')) << list.body.constData();
    // Each signed call is good once; the same listing sent again is a replay.
    expect("list, replayed", listing, 401, "bad_signature");
    expect("list, other sender", owned("GET", packages, {}, &m_other), 404, "no_inbox");
    expect("list, stranger", Call{"GET", "/v1" + packages, {}, {}, {}, {}}, 401, "bad_signature");
    // A token holder, even one signing as his bound sender, cannot list: owner routes answer as if
    // the inbox did not exist.
    expect("list, token holder", reviewer("GET", packages, bound, m_sender, true), 404, "no_inbox");
    const Answer download = send(owned("GET", packages + '/' + id));
    EXPECT_EQ(download.status, 200);
    EXPECT_EQ(download.body, "sealed-1");
    expect("download, other sender", owned("GET", packages + '/' + id, {}, &m_other), 404, "no_inbox");
    expect("download, stranger", Call{"GET", "/v1" + packages + '/' + id, {}, {}, {}, {}}, 401, "bad_signature");
    // The caller is the owner here, so the miss is reported as not_found rather than no_inbox.
    expect("download, unknown id", owned("GET", packages + "/00000000-0000-4000-8000-000000000000"), 404, "not_found");
    expect("delete, other sender", owned("DELETE", packages + '/' + id, {}, &m_other), 404, "no_inbox");
    expect("delete, token holder", reviewer("DELETE", packages + '/' + id, bound, m_sender, true), 404, "no_inbox");
    expect("delete, owner", owned("DELETE", packages + '/' + id), 200);
    expect("delete again, owner", owned("DELETE", packages + '/' + id), 404, "not_found");

    // Replies: the owner leaves them, the bound sender takes them.
    const QByteArray replies = inbox + "/replies";
    // Addressed to the bound token's hash; only that token's sender can fetch it.
    const QByteArray reply = R"({"to":")" + hashOf(bound) + R"(","body":")" + b64("reply bytes") + "\"}";
    expect("reply, owner", owned("POST", replies, reply), 201);
    expect("reply, other sender", owned("POST", replies, reply, &m_other), 404, "no_inbox");
    expect("reply, stranger", Call{"POST", "/v1" + replies, reply, {}, {}, {}}, 401, "bad_signature");
    // The revoked token's hash is gone, so the owner cannot leave a reply for it.
    expect("reply to a revoked token, owner",
           owned("POST", replies, R"({"to":")" + hashOf(revoked) + R"(","body":"AA"})"), 404, "no_token");
    const Call fetching = reviewer("GET", replies, bound, m_sender, true);
    const Answer fetched = send(fetching);
    ASSERT_EQ(fetched.status, 200);
    EXPECT_TRUE(fetched.body.contains("\"body\":\"" + b64("reply bytes") + '"')) << fetched.body.constData();
    // The reply's id is parsed the same way as the package id, for the deletions below.
    const QByteArray replyId = fetched.body.mid(fetched.body.indexOf("\"id\":\"") + 6, 36);
    expect("replies, replayed", fetching, 401, "bad_signature");
    // Unlike uploads, fetching replies must be signed by the token's sender.
    expect("replies, unsigned", reviewer("GET", replies, bound, m_sender, false), 401, "bad_signature");
    expect("replies, other sender on a bound token", reviewer("GET", replies, bound, m_secondSender, true), 403,
           "wrong_sender");
    expect("replies, revoked token", reviewer("GET", replies, revoked, m_sender, true), 403, "bad_token");
    expect("replies, expired token", reviewer("GET", replies, expired, m_sender, true), 403, "bad_token");
    // Without a token the fetch is malformed, whoever signs; the owner has no path of his own to
    // the replies.
    expect("replies, stranger", Call{"GET", "/v1" + replies, {}, {}, {}, {}}, 400, "bad_request");
    expect("replies, owner", owned("GET", replies), 400, "bad_request");
    expect("delete reply, other sender", reviewer("DELETE", replies + '/' + replyId, bound, m_secondSender, true), 403,
           "wrong_sender");
    expect("delete reply, bound sender", reviewer("DELETE", replies + '/' + replyId, bound, m_sender, true), 200);
    expect("delete reply again", reviewer("DELETE", replies + '/' + replyId, bound, m_sender, true), 404, "not_found");

    // Short links: stored by the owner for a token, read by anyone, gone
    // with their token.
    const QByteArray linkBody = R"({"to":")" + hashOf(fresh) + R"(","blob":")" + b64("sealed invite") + "\"}";
    expect("link, other sender", owned("POST", inbox + "/links", linkBody, &m_other), 404, "no_inbox");
    expect("link, stranger", Call{"POST", "/v1" + inbox + "/links", linkBody, {}, {}, {}}, 401, "bad_signature");
    const Answer linked = send(owned("POST", inbox + "/links", linkBody));
    ASSERT_EQ(linked.status, 201);
    // The answer is {"id":"…"}: 7 characters of prefix, then an id of 8; the next line checks that
    // whole shape.
    const QByteArray linkId = linked.body.mid(7, 8);
    EXPECT_EQ(linked.body, "{\"id\":\"" + linkId + "\"}");
    // No signature and no token: anyone holding the id can read the link.
    const Answer link = send(Call{"GET", "/v1/links/" + linkId, {}, {}, {}, {}});
    EXPECT_EQ(link.status, 200);
    EXPECT_EQ(link.body, "{\"blob\":\"" + b64("sealed invite") + "\"}");
    expect("link, unknown id", Call{"GET", "/v1/links/AAAAAAAA", {}, {}, {}, {}}, 404, "not_found");
    // Revoking the token the link was stored for removes the link with it, as the next row shows.
    expect("revoke the link's token, owner", owned("DELETE", inbox + "/tokens/" + hashOf(fresh)), 200);
    expect("link after its token went", Call{"GET", "/v1/links/" + linkId, {}, {}, {}, {}}, 404, "not_found");
}

// A stranger signs with his own valid key. For each owner route and method, a held inbox and a
// missing one must give the same status and the same bytes.
TEST_P(AuthorizationTest, AStrangerCannotTellAnInboxThatExistsFromOneThatDoesNot)
{
    const QByteArray registration = R"({"inbox":")" + m_inbox + R"(","signKey":")" + b64(m_owner.publicKey()) + "\"}";
    ASSERT_EQ(send(owned("POST", "/inboxes", registration)).status, 200);
    const QByteArray missing = b64("no-such-inbox-01");
    for (const QByteArray& route : {QByteArray("/packages"), QByteArray("/packages/00000000-0000-4000-8000-000000000000"),
                                    QByteArray("/tokens/") + hashOf("t")}) {
        for (const QByteArray& method : {QByteArray("GET"), QByteArray("DELETE")}) {
            const Answer held = send(owned(method, "/inboxes/" + m_inbox + route, {}, &m_other));
            const Answer none = send(owned(method, "/inboxes/" + missing + route, {}, &m_other));
            EXPECT_EQ(held.status, none.status) << method.constData() << route.constData();
            EXPECT_EQ(held.body, none.body) << method.constData() << route.constData();
        }
    }
    // An unknown token `t` on an upload: the held inbox and the missing one both refuse it with an
    // identical body.
    const Answer held = send(reviewer("POST", "/inboxes/" + m_inbox + "/packages", "t", m_sender, false, "x"));
    const Answer none = send(reviewer("POST", "/inboxes/" + missing + "/packages", "t", m_sender, false, "x"));
    EXPECT_EQ(held.status, 403);
    EXPECT_EQ(held.body, none.body);
}

// What a stranger sees of one request on a connection of its own: the head
// (without its Date), the body, whether the service said "100 Continue"
// before the body went, and the status of a second request on the same
// connection (0: the connection was closed).
struct Seen {
    // Set only when the first answer was an interim 100, after which the body was sent.
    bool toldToContinue = false;
    QByteArray head;
    QByteArray body;
    // The second request's status, or 0 when the connection was closed or did not answer in time.
    int next = 0;
    bool operator==(const Seen&) const = default;
};

// Reads from `fd` into `received` until it holds a whole answer after
// `from`; the answer's end, or -1.
qsizetype readAnswer(int fd, QByteArray& received, qsizetype from)
{
    // One 20-second deadline for the whole answer, shared by every poll below.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (true) {
        const qsizetype headEnd = received.indexOf("\r\n\r\n", from);
        if (headEnd >= 0) {
            // An interim 100 answer has no body, so it ends with its head; the status code sits
            // within the first 13 bytes, as in "HTTP/1.1 100 ".
            if (received.mid(from, 13).contains(" 100 "))
                return headEnd + 4;
            // The Content-Length header is found in any letter case; without one the body is taken
            // as empty.
            qint64 length = 0;
            for (const QByteArray& line : received.mid(from, headEnd - from).split('\n'))
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
            // Returns only once the whole body has arrived; otherwise it waits for more bytes.
            if (received.size() - headEnd - 4 >= length)
                return headEnd + 4 + length;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd waiting{fd, POLLIN, 0};
        // A deadline already past, a poll error, or no data before the deadline all end the read
        // with -1.
        if (left.count() <= 0 || ::poll(&waiting, 1, int(left.count())) <= 0)
            return -1;
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // The peer closing (0) or an error ends the read with -1, even if part of an answer is
        // buffered.
        if (n <= 0)
            return -1;
        received.append(buffer, n);
    }
}

// Speaks raw HTTP on its own socket so the interim 100, the exact head and what happens to the
// connection afterwards can all be seen and compared.
Seen seenByAStranger(quint16 port, const Call& call)
{
    Seen seen;
    const int fd = test::connectTo(port);
    if (fd < 0)
        return seen;
    QByteArray head = call.method + ' ' + call.path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    // A body is announced with Expect: 100-continue and held back, so the service can answer on
    // the head alone without reading it.
    if (!call.body.isEmpty())
        head += "Expect: 100-continue\r\nContent-Length: " + QByteArray::number(call.body.size()) + "\r\n";
    // The call's own headers follow, including its signing time and signature.
    for (const auto& [name, value] : call.headers)
        head += name + ": " + value + "\r\n";
    head += "\r\n";
    QByteArray received;
    qsizetype start = 0;
    ::send(fd, head.constData(), size_t(head.size()), MSG_NOSIGNAL);
    qsizetype end = readAnswer(fd, received, 0);
    // Only after "100 Continue" does the body go; the final answer is then read from where the
    // interim one ended.
    if (end > 0 && received.startsWith("HTTP/1.1 100 ")) {
        seen.toldToContinue = true;
        ::send(fd, call.body.constData(), size_t(call.body.size()), MSG_NOSIGNAL);
        start = end;
        end = readAnswer(fd, received, start);
    }
    if (end > 0) {
        const qsizetype headEnd = received.indexOf("\r\n\r\n", start);
        // Date lines are dropped because they can differ between two requests even when everything
        // else matches.
        for (const QByteArray& line : received.mid(start, headEnd - start).split('\n'))
            if (!line.toLower().startsWith("date:"))
                seen.head += line + '\n';
        seen.body = received.mid(headEnd + 4, end - headEnd - 4);
        // A second request on the same connection; its status shows whether the service kept the
        // connection open.
        const QByteArray next = "GET /v1/links/AAAAAAAA HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        // The status code is bytes 9 to 11 after the answer's start: "HTTP/1.1 404 …" gives 404.
        if (::send(fd, next.constData(), size_t(next.size()), MSG_NOSIGNAL) == next.size()
            && readAnswer(fd, received, end) > 0)
            seen.next = received.mid(end + 9, 3).toInt();
    }
    ::close(fd);
    return seen;
}

TEST_P(AuthorizationTest, AnUnknownInboxAndABadSignatureLookTheSameByteForByte)
{
    const QByteArray registration = R"({"inbox":")" + m_inbox + R"(","signKey":")" + b64(m_owner.publicKey()) + "\"}";
    ASSERT_EQ(send(owned("POST", "/inboxes", registration)).status, 200);
    const QByteArray missing = b64("no-such-inbox-01");
    // Each body is well formed, so a difference could come only from whether the inbox exists.
    const QByteArray token = R"({"tokenHash":")" + hashOf("t") + R"(","expiresAt":)"
                             + QByteArray::number(test::nowSeconds() + 3600) + '}';
    const QByteArray reply = R"({"to":")" + hashOf("t") + R"(","body":"AAAA"})";
    const QByteArray link = R"({"to":")" + hashOf("t") + R"(","blob":"AAAA"})";
    const struct {
        QByteArray method, route, body;
    } routes[] = {
        {"GET", "/packages", {}},
        {"GET", "/packages/00000000-0000-4000-8000-000000000000", {}},
        {"DELETE", "/packages/00000000-0000-4000-8000-000000000000", {}},
        {"POST", "/tokens", token},
        {"DELETE", "/tokens/" + hashOf("t"), {}},
        {"POST", "/replies", reply},
        {"POST", "/links", link},
    };
    const quint16 port = m_front ? m_front->port() : m_service->port();
    // Each route is tried on a held and a missing inbox, each on a fresh connection.
    for (const auto& [method, route, body] : routes) {
        // Signed by a key that is not the inbox's, as a stranger can.
        const Seen held = seenByAStranger(port, owned(method, "/inboxes/" + m_inbox + route, body, &m_other));
        const Seen none = seenByAStranger(port, owned(method, "/inboxes/" + missing + route, body, &m_other));
        // The held inbox must answer 404, the same as a missing one would, rather than reveal
        // itself with another status.
        EXPECT_TRUE(held.head.startsWith("HTTP/1.1 404 ")) << method.constData() << route.constData() << '\n'
                                                          << held.head.constData();
        EXPECT_EQ(held.toldToContinue, none.toldToContinue) << method.constData() << route.constData();
        EXPECT_EQ(held.head, none.head) << method.constData() << route.constData();
        EXPECT_EQ(held.body, none.body) << method.constData() << route.constData();
        // Whether the connection stays usable after the answer must not differ either.
        EXPECT_EQ(held.next, none.next) << method.constData() << route.constData() << ": the connection after";
    }
}

TEST_P(AuthorizationTest, JunkSignaturesFromOtherAddressesSpendNothingOfTheOwners)
{
    const QByteArray registration = R"({"inbox":")" + m_inbox + R"(","signKey":")" + b64(m_owner.publicKey()) + "\"}";
    ASSERT_EQ(send(owned("POST", "/inboxes", registration)).status, 200);
    const QByteArray packages = "/v1/inboxes/" + m_inbox + "/packages";
    const quint16 port = m_front ? m_front->port() : m_service->port();
    // More listings in the owner's name than his key's burst (80), from two
    // addresses that stay within their own, each signature junk.
    QList<int> junk;
    // 200 listings in the owner's inbox, alternating between two client addresses (100 each), each
    // signed with 64 bytes of one letter from 'j' to 'p'.
    for (int i = 0; i < 200; ++i) {
        Call call{"GET", packages, {}, {}, {}, {}};
        call.header("X-Tolvan-Time", QByteArray::number(test::nowSeconds()))
            .header("X-Tolvan-Signature", b64(QByteArray(64, char('j' + i % 7))));
        junk.append(test::exchange(port, call, 20'000, i % 2 ? "127.0.0.2" : "127.0.0.3").status);
    }
    // Every junk signature is answered as for an unknown inbox, never as the owner's.
    EXPECT_EQ(junk.count(404), junk.size()) << "each a signature that does not verify";
    // A reviewer who names the owner's key as his own on uploads, which
    // nobody signs, spends only what his token may: each is let in, then
    // cut before its body (quick, and nothing stored).
    const QByteArray token = "reviewers-token1";
    // A live token, stored by the owner, for the uploads below.
    expect("token, owner",
           owned("POST", "/inboxes/" + m_inbox + "/tokens",
                 R"({"tokenHash":")" + hashOf(token) + R"(","expiresAt":)" + QByteArray::number(test::nowSeconds() + 3600) + '}'),
           201);
    // Each upload names the owner's key as its sender; the answers are ignored, and only the
    // owner's listings afterwards are checked.
    for (int i = 0; i < 100; ++i) {
        Call cut = reviewer("POST", "/inboxes/" + m_inbox + "/packages", token, m_owner, false, "x");
        cut.announced = 1000;
        cut.sendOnly = 0;
        send(cut);
    }
    // Then the owner's own, each signed: all answered.
    for (int i = 0; i < 10; ++i)
        expect("the owner's listing", owned("GET", "/inboxes/" + m_inbox + "/packages"), 200);
}

TEST_P(AuthorizationTest, ASigningTimeStaysTakenAcrossARestart)
{
    const QByteArray registration = R"({"inbox":")" + m_inbox + R"(","signKey":")" + b64(m_owner.publicKey()) + "\"}";
    ASSERT_EQ(send(owned("POST", "/inboxes", registration)).status, 200);
    // Built once so the very same signed request can be replayed after the restart.
    const Call listing = owned("GET", "/inboxes/" + m_inbox + "/packages");
    ASSERT_EQ(send(listing).status, 200);
    // The used signing time must survive the restart: it is kept in storage, not only in memory.
    restart();
    expect("replayed after a restart", listing, 401, "bad_signature");
    expect("a new time after a restart", owned("GET", "/inboxes/" + m_inbox + "/packages"), 200);
}

// The parameter string is also the test's name suffix, so a failure shows which deployment it was
// on.
INSTANTIATE_TEST_SUITE_P(Engines, AuthorizationTest, ::testing::Values("SQLite", "PostgreSQL", "TwoBehindNginx"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

} // namespace
} // namespace tolvan
