// The test server's own checks, with requests made by hand (Qt's network
// access and the exchange's signing key), not by the mailbox client: a
// signature holds only for the request exactly as it was signed, once, near
// the server's time; tokens are known by hash, expire and bind.
#include "exchange/SigningKey.h"
#include "support/ManualClock.h"
#include "support/QtPrinters.h"
#include "support/WaitUntil.h"
#include "support/mailbox/MailboxServer.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>

using namespace tolvan;
using tolvan::test::MailboxServer;

namespace {

const QByteArray rfcSecret = QByteArray::fromHex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");
const QString inbox = QStringLiteral("AAECAwQFBgcICQoLDA0ODw");
constexpr qint64 start = 1'741'942'800;

QByteArray b64(const QByteArray& bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QByteArray sha(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

struct Sent {
    QByteArray method;
    QString path;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
};

class MailboxServerTest : public ::testing::Test {
protected:
    // The answer's status, once the server has answered.
    int send(const Sent& sent)
    {
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server.port()).arg(sent.path)));
        if (!sent.body.isEmpty())
            request.setRawHeader("Content-Type", "application/json");
        for (const auto& [name, value] : sent.headers)
            request.setRawHeader(name, value);
        std::unique_ptr<QNetworkReply> reply(network.sendCustomRequest(request, sent.method, sent.body));
        EXPECT_TRUE(test::waitUntil([&] { return reply->isFinished(); }));
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }
    // Signed as the client signs, by `key` at `time`.
    static Sent signedBy(const SigningKey& key, QByteArray method, QString path, QByteArray body, qint64 time)
    {
        const QByteArray text = "tolvan-inbox-v1\n" + method + "\n" + path.toUtf8() + "\n" + QByteArray::number(time)
                                + "\n" + sha(body).toHex();
        return Sent{method, path, body,
                    {{"X-Tolvan-Time", QByteArray::number(time)}, {"X-Tolvan-Signature", b64(*key.sign(text))}}};
    }
    QString verdict() const { return server.log().last().verdict; }

    test::ManualClock clock{QDateTime::fromSecsSinceEpoch(start, Qt::UTC)};
    MailboxServer server{clock};
    QNetworkAccessManager network;
    SigningKey key = *SigningKey::fromRaw(rfcSecret);
};

} // namespace

TEST_F(MailboxServerTest, ASignatureHoldsOnlyForTheRequestAsSigned)
{
    server.addInbox(inbox, key.publicKey());
    const QString path = "/v1/inboxes/" + inbox + "/tokens";
    qint64 serial = 0;
    const auto token = [&] {
        return "{\"tokenHash\":\"" + b64(sha(QByteArray::number(++serial))) + "\",\"expiresAt\":" + QByteArray::number(start + 99) + "}";
    };
    const auto header = [](Sent sent, const QByteArray& name, const QByteArray& value) {
        for (auto& [key, old] : sent.headers)
            if (key == name)
                old = value;
        return sent;
    };
    const struct {
        const char* name;
        std::function<Sent(qint64 time)> make;
        int status;
    } cases[] = {
        {"untouched", [&](qint64 t) { return signedBy(key, "POST", path, token(), t); }, 201},
        {"body changed",
         [&](qint64 t) {
             Sent sent = signedBy(key, "POST", path, token(), t);
             sent.body.replace("99", "98");
             return sent;
         },
         401},
        {"path changed",
         [&](qint64 t) {
             Sent sent = signedBy(key, "DELETE", path + "/A", {}, t);
             sent.path = path + "/B";
             return sent;
         },
         401},
        {"method changed",
         [&](qint64 t) {
             Sent sent = signedBy(key, "PUT", path, token(), t);
             sent.method = "POST";
             return sent;
         },
         401},
        {"time changed", [&](qint64 t) { return header(signedBy(key, "POST", path, token(), t), "X-Tolvan-Time", QByteArray::number(t + 1)); },
         401},
        {"signature changed",
         [&](qint64 t) {
             Sent sent = signedBy(key, "POST", path, token(), t);
             QByteArray& signature = sent.headers[1].second;
             signature[10] = signature[10] == 'A' ? 'B' : 'A';
             return sent;
         },
         401},
        {"another key",
         [&](qint64 t) { return signedBy(*SigningKey::fromRaw(QByteArray(32, 'o')), "POST", path, token(), t); }, 401},
        {"no signature",
         [&](qint64 t) {
             Sent sent = signedBy(key, "POST", path, token(), t);
             sent.headers.removeLast();
             return sent;
         },
         401},
        {"301 s early", [&](qint64 t) { return signedBy(key, "POST", path, token(), t - 301); }, 401},
        {"301 s late", [&](qint64 t) { return signedBy(key, "POST", path, token(), t + 301); }, 401},
        {"300 s early", [&](qint64 t) { return signedBy(key, "POST", path, token(), t - 300); }, 201},
    };
    qint64 time = start;
    for (const auto& c : cases) {
        EXPECT_EQ(send(c.make(time)), c.status) << c.name << ": " << verdict().toStdString();
        time += 1;
        clock.advance(std::chrono::seconds(1));
    }

    // The same key and time twice: the second is refused, even for another body.
    EXPECT_EQ(send(signedBy(key, "POST", path, token(), time)), 201);
    EXPECT_EQ(send(signedBy(key, "POST", path, token(), time)), 401);
    EXPECT_TRUE(verdict().contains("used before")) << verdict().toStdString();
}

TEST_F(MailboxServerTest, TokensAreKnownByHashExpireAndBind)
{
    server.addInbox(inbox, key.publicKey());
    const QByteArray tokenA = b64(QByteArray(32, 'a')), tokenB = b64(QByteArray(32, 'b')), tokenC = b64(QByteArray(32, 'c'));
    const QByteArray alice = b64(QByteArray(32, 'A')), bob = b64(QByteArray(32, 'B'));
    server.addToken(inbox, b64(sha(QByteArray(32, 'a'))), {start + 3600, std::nullopt});
    server.addToken(inbox, b64(sha(QByteArray(32, 'b'))), {start - 1, std::nullopt});
    server.addToken(inbox, b64(sha(QByteArray(32, 'c'))), {start - 1, MailboxServer::fingerprint(QByteArray(32, 'B'))});
    const QString packages = "/v1/inboxes/" + inbox + "/packages";
    const auto post = [&](const QByteArray& token, const QByteArray& sender, const QString& to = QString()) {
        return send(Sent{"POST", to.isEmpty() ? packages : to, "sealed", {{"X-Tolvan-Token", token}, {"X-Tolvan-Sender", sender}}});
    };
    EXPECT_EQ(post(b64(QByteArray(32, 'z')), alice), 403);
    EXPECT_EQ(verdict().left(9), "bad_token");
    EXPECT_EQ(post(tokenA, alice, "/v1/inboxes/nobody/packages"), 404);
    EXPECT_EQ(post(tokenA, alice), 201); // binds to Alice
    EXPECT_EQ(post(tokenA, bob), 403);
    EXPECT_EQ(verdict().left(12), "wrong_sender");
    EXPECT_EQ(post(tokenA, alice), 201);
    EXPECT_EQ(post(tokenB, alice), 403); // expired before anyone used it
    EXPECT_EQ(post(tokenC, alice), 403); // bound to Bob from the start, expiry or not
    EXPECT_EQ(post(tokenC, bob), 201);
    ASSERT_EQ(server.inboxes()[inbox].packages.size(), 3);
    EXPECT_EQ(server.inboxes()[inbox].packages[0].bytes, "sealed");

    server.setDailyLimit(2);
    EXPECT_EQ(post(tokenA, alice), 429);
    server.setDailyLimit(50);
    server.setInboxLimit(3);
    EXPECT_EQ(post(tokenA, alice), 507);
    EXPECT_EQ(verdict().left(10), "inbox_full");
    EXPECT_EQ(send(Sent{"POST", "/v1/feedback", "note", {{"X-Tolvan-Sender", alice}}}), 503);
    EXPECT_EQ(verdict().left(12), "feedback_off");
}

TEST_F(MailboxServerTest, EachRequestIsCheckedAgainstItsOwnKey)
{
    const SigningKey reviewer = *SigningKey::fromRaw(QByteArray(32, 'r'));
    qint64 time = start;
    // Registering: the key the body brings signs, no other.
    const QByteArray body = "{\"inbox\":\"" + inbox.toLatin1() + "\",\"signKey\":\"" + b64(key.publicKey()) + "\"}";
    EXPECT_EQ(send(signedBy(reviewer, "POST", "/v1/inboxes", body, ++time)), 401);
    EXPECT_EQ(send(signedBy(key, "POST", "/v1/inboxes", body, ++time)), 200);
    // The inbox's own requests: the registered key.
    const QString packages = "/v1/inboxes/" + inbox + "/packages";
    EXPECT_EQ(send(signedBy(reviewer, "GET", packages, {}, ++time)), 401);
    EXPECT_EQ(send(signedBy(key, "GET", packages, {}, ++time)), 200);
    // A reviewer's: the sender's key, with a token of the inbox.
    const QByteArray token = b64(QByteArray(32, 't'));
    server.addToken(inbox, b64(sha(QByteArray(32, 't'))), {start + 3600, std::nullopt});
    const auto asReviewer = [&](const SigningKey& signer) {
        Sent sent = signedBy(signer, "GET", "/v1/inboxes/" + inbox + "/replies", {}, ++time);
        sent.headers += {{"X-Tolvan-Token", token}, {"X-Tolvan-Sender", b64(reviewer.publicKey())}};
        return send(sent);
    };
    EXPECT_EQ(asReviewer(key), 401);
    EXPECT_EQ(asReviewer(reviewer), 200);
    // Refused on purpose, once.
    server.on("GET", "/inboxes/[^/]+/packages", MailboxServer::Behaviour::refuseSignature(), MailboxServer::Times::once);
    EXPECT_EQ(send(signedBy(key, "GET", packages, {}, ++time)), 401);
    EXPECT_EQ(send(signedBy(key, "GET", packages, {}, ++time)), 200);
}
