// The request layer against the test server: where requests go, how they
// are signed, and what every kind of answer becomes.
#include "MailboxFixture.h"

#include "support/LogCapture.h"


#include <QElapsedTimer>
#include <QFileInfo>
#include <QTcpServer>

using namespace tolvan;
using namespace std::chrono_literals;
using Behaviour = tolvan::test::MailboxServer::Behaviour;
using Mailbox::Failure;

namespace {

class MailboxRequestTest : public test::MailboxTest {
protected:
    Mailbox::Answer get(const QString& path = QStringLiteral("/probe"))
    {
        return await(Mailbox::request(outgoing("GET", path)));
    }
    static std::optional<Failure> failure(const Mailbox::Answer& answer)
    {
        if (answer || answer.error().kind != Mailbox::Error::Kind::failure)
            return std::nullopt;
        return answer.error().failure;
    }
};

} // namespace

TEST_F(MailboxRequestTest, AvailableOnlyWithAnAbsoluteAddressWithAHost)
{
    const struct {
        const char* base;
        bool available;
    } cases[] = {
        {"", false},
        {"mailbox", false},
        {"/v1", false},
        {"mailbox.example/v1", false},
        {"http:///v1", false},
        {"file:///tmp/v1", false},
        {"http://[::1/v1", false},
        {"https://mailbox.example/v1", true},
        {"HTTPS://mailbox.example/v1", true},
        {"http://127.0.0.1:8080/v1/", true},
        {"http://127.3.4.5/v1", true},
        {"http://[::1]:8080/v1", true},
        {"http://localhost:8080/v1", true},
        {"http://LocalHost/v1", true},
        // Plain http to another computer would carry tokens and keys in clear.
        {"http://mailbox.example/v1", false},
        {"http://192.168.1.20:8080/v1", false},
        {"http://[2001:db8::1]/v1", false},
        {"http://localhost.mailbox.example/v1", false},
        {"http://127.0.0.1.nip.io/v1", false},
        {"ftp://127.0.0.1/v1", false},
        {"ws://mailbox.example/v1", false},
    };
    for (const auto& c : cases) {
        configure(QUrl(QString::fromUtf8(c.base)));
        EXPECT_EQ(Mailbox::isAvailable(), c.available) << c.base;
    }
}

TEST_F(MailboxRequestTest, NoAddressMeansOfflineWithoutARequest)
{
    configure(QUrl());
    EXPECT_EQ(failure(get()), Failure::offline());
    const Mailbox::SyncOutcome outcome = await(Mailbox::syncInvites());
    EXPECT_EQ(outcome.failure, Failure::offline());
    EXPECT_TRUE(outcome.refused.isEmpty());
    EXPECT_TRUE(m_server.log().isEmpty());
}

TEST_F(MailboxRequestTest, PlainHttpToAnotherComputerSendsNothingAndSaysSoOnce)
{
    // The test server's own port, on an address that is not this computer:
    // nothing may be tried there.
    configure(QUrl(QStringLiteral("http://192.0.2.7:%1/v1").arg(m_server.port())));
    test::LogCapture log;
    EXPECT_FALSE(Mailbox::isAvailable());
    EXPECT_EQ(failure(get()), Failure::offline());
    EXPECT_EQ(await(Mailbox::syncInvites()).failure, Failure::offline());
    EXPECT_EQ(await(Mailbox::fetch()), 0);
    const QStringList said = log.entries().filter("mailbox:");
    ASSERT_EQ(said.size(), 1) << said.join('\n').toStdString();
    EXPECT_TRUE(said[0].startsWith("ERROR output: mailbox: http://192.0.2.7:")) << said[0].toStdString();
    EXPECT_TRUE(said[0].contains("refused")) << said[0].toStdString();

    // A configuration of its own says it again.
    configure(QUrl(QStringLiteral("http://mailbox.example/v1")));
    EXPECT_FALSE(Mailbox::isAvailable());
    EXPECT_EQ(log.entries().filter("mailbox:").size(), 2);
}

TEST_F(MailboxRequestTest, RequestsGoBelowTheBaseAddressWhateverItsSlashes)
{
    QUrl base = m_server.baseUrl();
    base.setPath(QStringLiteral("/v1///"));
    configure(base);
    ASSERT_TRUE(get(QStringLiteral("/inboxes/x/packages")).error().kind == Mailbox::Error::Kind::failure);
    ASSERT_EQ(m_server.log().size(), 1);
    EXPECT_EQ(m_server.log()[0].path, "/v1/inboxes/x/packages");
}

TEST_F(MailboxRequestTest, SignedRequestsCarryTheTimeAndAVerifyingSignature)
{
    m_server.on("POST", "/probe", Behaviour::answer(200));
    m_server.on("GET", "/probe", Behaviour::answer(200));
    m_server.on("DELETE", "/probe", Behaviour::answer(200));
    ASSERT_TRUE(await(Mailbox::request(outgoing("POST", "/probe", QByteArray("{\"a\":1}")))));
    ASSERT_TRUE(get());
    ASSERT_TRUE(await(Mailbox::request(outgoing("DELETE", "/probe"))));
    Mailbox::Outgoing plain = outgoing("POST", "/probe", QByteArray("raw"), false);
    plain.contentType = "application/octet-stream";
    ASSERT_TRUE(await(Mailbox::request(plain)));

    const auto& log = m_server.log();
    ASSERT_EQ(log.size(), 4);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(log[i].values("X-Tolvan-Time"), QList<QByteArray>{QByteArray::number(test::startTime + i)}) << i;
        ASSERT_EQ(log[i].values("X-Tolvan-Signature").size(), 1) << i;
        EXPECT_EQ(log[i].header("X-Tolvan-Signature").size(), 86) << i;
    }
    EXPECT_EQ(log[0].values("Content-Type"), QList<QByteArray>{"application/json"});
    // GET and DELETE carry no body, so no Content-Type, although the caller named one.
    EXPECT_TRUE(log[1].values("Content-Type").isEmpty());
    EXPECT_TRUE(log[2].values("Content-Type").isEmpty());
    EXPECT_TRUE(log[3].values("X-Tolvan-Time").isEmpty());
    EXPECT_TRUE(log[3].values("X-Tolvan-Signature").isEmpty());
    EXPECT_EQ(log[3].values("Content-Type"), QList<QByteArray>{"application/octet-stream"});

    // The server's own check (Qt and OpenSSL) accepts what the client signed.
    m_server.clearOverrides();
    ASSERT_TRUE(await(Mailbox::request(outgoing(
        "POST", "/inboxes",
        QByteArray("{\"inbox\":\"AAECAwQFBgcICQoLDA0ODw\",\"signKey\":\"") + test::rfcPublic.toLatin1() + "\"}"))));
    EXPECT_EQ(m_server.log().last().verdict, "ok");
    EXPECT_EQ(m_server.log().last().status, 200);
}

TEST_F(MailboxRequestTest, TheSigningTextAndSignatureOfATokenWithdrawal)
{
    const QByteArray text = Mailbox::signingText("DELETE", "/v1/inboxes/AAECAwQFBgcICQoLDA0ODw/tokens/abc", 1741942800, {});
    EXPECT_EQ(text, "tolvan-inbox-v1\nDELETE\n/v1/inboxes/AAECAwQFBgcICQoLDA0ODw/tokens/abc\n1741942800\n"
                    "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

    // The same request through the client, at that time, with the RFC key
    // (the value computed apart with the openssl command line):
    // Ed25519 signatures are deterministic, so the header is known exactly.
    m_server.on("DELETE", "/inboxes/.*", Behaviour::answer(200));
    ASSERT_TRUE(await(Mailbox::request(outgoing("DELETE", "/inboxes/AAECAwQFBgcICQoLDA0ODw/tokens/abc"))));
    ASSERT_EQ(m_server.log().size(), 1);
    EXPECT_EQ(m_server.log()[0].header("X-Tolvan-Time"), "1741942800");
    EXPECT_EQ(m_server.log()[0].header("X-Tolvan-Signature"), "CJe5zmTnK5cT2FgeNqWvEUsJehKUSAxvAP_y3cHkF3G9CV2GvavvSj6zwvfZT5JT5qSk4mRQL_v4qcZoS10_CQ");
}

TEST_F(MailboxRequestTest, SigningTimesNeverRepeatNorGoBack)
{
    m_server.on("GET", "/probe", Behaviour::answer(200));
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(get());
    m_clock.advance(1s);
    ASSERT_TRUE(get());
    m_clock.advance(-24h);
    ASSERT_TRUE(get());
    QList<QByteArray> times;
    for (const auto& logged : m_server.log())
        times.append(logged.header("X-Tolvan-Time"));
    QList<QByteArray> expected;
    for (int i = 0; i <= 6; ++i)
        expected.append(QByteArray::number(test::startTime + i));
    EXPECT_EQ(times, expected);
    EXPECT_EQ(Mailbox::lastSigningTime(), test::startTime + 6);
}

TEST_F(MailboxRequestTest, ARunStartedAgainWithinTheSecondSignsAboveTheLastRun)
{
    // Two runs of the program over one support folder, the second started
    // in the second the first signed in; the service checks both against
    // the inbox's key and takes each time once.
    syncedInvite();
    const QString listing = "/inboxes/" + m_store->file().inbox + "/packages";
    for (int run = 0; run < 2; ++run) {
        configure(m_server.baseUrl());
        ASSERT_TRUE(get(listing)) << run << " " << m_server.log().last().verdict.toStdString();
    }
    ASSERT_EQ(m_server.log().size(), 2);
    EXPECT_EQ(m_server.log()[1].header("X-Tolvan-Time").toLongLong(),
              m_server.log()[0].header("X-Tolvan-Time").toLongLong() + 1);
    EXPECT_EQ(m_server.log()[1].verdict, "ok");
}

TEST_F(MailboxRequestTest, TheKeptTimeIsFollowedOnlyWhenItIsAPlausibleOne)
{
    m_server.on("GET", "/probe", Behaviour::answer(200));
    const QString kept = m_dir.path() + "/Support/Mailbox/last-signing-time";
    const struct {
        const char* name;
        std::optional<QByteArray> content;
        qint64 expected;
    } cases[] = {
        {"none kept", std::nullopt, test::startTime},
        {"not a number", QByteArray("soon"), test::startTime},
        {"behind the clock", QByteArray::number(test::startTime - 90), test::startTime},
        {"a few seconds ahead", QByteArray::number(test::startTime + 5), test::startTime + 6},
        // The time after the kept one must still lie within the five minutes
        // the service allows.
        {"a second short of five minutes ahead", QByteArray::number(test::startTime + 299), test::startTime + 300},
        {"five minutes ahead", QByteArray::number(test::startTime + 300), test::startTime},
        {"an hour ahead", QByteArray::number(test::startTime + 3600), test::startTime},
    };
    for (const auto& c : cases) {
        QFile::remove(kept);
        if (c.content) {
            QDir().mkpath(QFileInfo(kept).path());
            QFile file(kept);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(*c.content);
        }
        configure(m_server.baseUrl());
        m_server.clearLog();
        ASSERT_TRUE(get()) << c.name;
        EXPECT_EQ(m_server.log().last().header("X-Tolvan-Time").toLongLong(), c.expected) << c.name;
        QFile file(kept);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.name;
        EXPECT_EQ(file.readAll().toLongLong(), c.expected) << c.name << ": kept for the next run";
    }
}

TEST_F(MailboxRequestTest, AFollowedKeptTimeSignsATimeTheServiceTakes)
{
    syncedInvite();
    const QString listing = "/inboxes/" + m_store->file().inbox + "/packages";
    const QString kept = m_dir.path() + "/Support/Mailbox/last-signing-time";
    for (const qint64 lead : {299, 300, 301}) {
        QFile file(kept);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray::number(m_clock.now().toSecsSinceEpoch() + lead));
        file.close();
        configure(m_server.baseUrl());
        const Mailbox::Answer answer = get(listing);
        EXPECT_TRUE(answer) << lead << ": " << m_server.log().last().verdict.toStdString();
        // The next second, away from the times used.
        m_clock.advance(std::chrono::seconds(600));
    }
}

TEST_F(MailboxRequestTest, ARequestGoesOutWhenItsTimeCannotBeKept)
{
    // The support folder's place is taken by a file: nothing can be kept.
    QFile blocker(m_dir.path() + "/Blocked");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Mailbox::Config config = Mailbox::config();
    config.supportFile = [this](const QString& path) { return m_dir.path() + "/Blocked/" + path; };
    Mailbox::configure(config);
    m_server.on("GET", "/probe", Behaviour::answer(200));
    test::LogCapture log;
    ASSERT_TRUE(get());
    ASSERT_TRUE(get());
    EXPECT_EQ(log.entries().filter("the last signing time was not kept").size(), 1) << "said once";
    EXPECT_EQ(m_server.log().last().header("X-Tolvan-Time").toLongLong(), test::startTime + 1);
}

TEST_F(MailboxRequestTest, ExtraHeadersComeBeforeAndCannotStandInForTheSigningOnes)
{
    m_server.on("POST", "/probe", Behaviour::answer(200));
    Mailbox::Outgoing request = outgoing("POST", "/inboxes", QByteArray("{\"inbox\":\"AAECAwQFBgcICQoLDA0ODw\",\"signKey\":\"")
                                                                 + test::rfcPublic.toLatin1() + "\"}");
    request.headers = {{"X-Tolvan-Signature", QByteArray(86, 'A')},
                       {"x-tolvan-time", "12"},
                       {"X-Tolvan-Sender", "someone"},
                       {"Content-Type", "text/plain"}};
    ASSERT_TRUE(await(Mailbox::request(request)));
    const auto& logged = m_server.log().last();
    EXPECT_EQ(logged.values("X-Tolvan-Time"), QList<QByteArray>{QByteArray::number(test::startTime)});
    EXPECT_EQ(logged.values("X-Tolvan-Signature").size(), 1);
    EXPECT_EQ(logged.values("X-Tolvan-Sender"), QList<QByteArray>{"someone"});
    EXPECT_EQ(logged.values("Content-Type"), QList<QByteArray>{"text/plain"});
    EXPECT_EQ(logged.verdict, "ok");
}

TEST_F(MailboxRequestTest, AnswersBecomeBodiesOrFailures)
{
    const QByteArray longCode(65, 'x');
    const QByteArray code64(64, 'y');
    const struct {
        int status;
        QByteArray body;
        std::optional<Failure> failure; // none: the body comes back unchanged
    } cases[] = {
        {200, "", std::nullopt},
        {204, "", std::nullopt},
        {200, R"({"error":"busy"})", std::nullopt},
        {201, "\xff\xfe not json", std::nullopt},
        {404, R"({"error":"no_inbox"})", Failure{404, "no_inbox"}},
        {500, "", Failure{500, "http_500"}},
        {400, R"({"error":"bad_token","n":1})", Failure{400, "http_400"}},
        {401, R"({"error":"bad_signature"})", Failure{401, "bad_signature"}},
        {403, R"({"error":"wrong_sender","why":"bound"})", Failure{403, "wrong_sender"}},
        {409, R"({"error":"token_exists"})", Failure{409, "token_exists"}},
        {503, R"({"error":"busy"})", Failure{503, "busy"}},
        {502, "<html>Bad gateway</html>", Failure{502, "http_502"}},
        {418, R"(["error","teapot"])", Failure{418, "http_418"}},
        {404, R"({"message":"gone"})", Failure{404, "http_404"}},
        // Codes that are not texts, not UTF-8, too long or that could forge log lines.
        {404, R"({"error":5})", Failure{404, "http_404"}},
        {404, R"({"error":null})", Failure{404, "http_404"}},
        {404, "{\"error\":\"\xc3\x28\"}", Failure{404, "http_404"}},
        {404, "{\"error\":\"" + longCode + "\"}", Failure{404, "http_404"}},
        {404, "{\"error\":\"" + code64 + "\"}", Failure{404, QString::fromLatin1(code64)}},
        {404, R"({"error":"no_inbox\nERROR output: forged"})", Failure{404, "http_404"}},
        {404, R"({"error":"no_inbox\u2028forged"})", Failure{404, "http_404"}},
        {404, R"({"error":"a\u0000b"})", Failure{404, "http_404"}},
        {404, R"({"error":"no_inbox "})", Failure{404, "http_404"}},
        {404, R"({"error":"<a href='x'>no_inbox</a>"})", Failure{404, "http_404"}},
        {404, R"({"error":"no_inbox\u202e"})", Failure{404, "http_404"}},
        {404, R"({"error":"n\u043e_inbox"})", Failure{404, "http_404"}},
        {404, R"({"error":"too-big.v2~x"})", Failure{404, "too-big.v2~x"}},
    };
    for (const auto& c : cases) {
        m_server.clearOverrides();
        m_server.on("GET", "/probe", Behaviour::answer(c.status, c.body));
        const Mailbox::Answer answer = get();
        if (c.failure)
            EXPECT_EQ(failure(answer), c.failure) << c.status << " " << c.body.left(80).toStdString();
        else
            EXPECT_EQ(answer, Mailbox::Answer(c.body)) << c.status << " " << c.body.toStdString();
    }
}

TEST_F(MailboxRequestTest, ARedirectIsAnAnswerNotFollowed)
{
    m_server.on("GET", "/probe", Behaviour::answer(302, {}, {{"Location", "/v1/elsewhere"}}));
    EXPECT_EQ(failure(get()), (Failure{302, "http_302"}));
    m_server.clearOverrides();
    m_server.on("GET", "/probe", Behaviour::answer(301, R"({"error":"moved"})", {{"Location", "/v1/elsewhere"}}));
    EXPECT_EQ(failure(get()), (Failure{301, "moved"}));
    EXPECT_EQ(m_server.log().size(), 2);
}

TEST_F(MailboxRequestTest, HostileLongCodesAndDeepJsonAreRefusedByStatus)
{
    // A ten-megabyte code and 26 MB of nested arrays: the reader gives up
    // early and the failure names the status only.
    m_server.on("GET", "/probe", Behaviour::answer(409, "{\"error\":\"" + QByteArray(10'000'000, 'e') + "\"}"),
                test::MailboxServer::Times::once);
    EXPECT_EQ(failure(get()), (Failure{409, "http_409"}));
    const qint64 depth = 13'000'000;
    m_server.on("GET", "/probe", Behaviour::answer(404, QByteArray(depth, '[') + QByteArray(depth, ']')),
                test::MailboxServer::Times::once);
    EXPECT_EQ(failure(get()), (Failure{404, "http_404"}));
}

TEST_F(MailboxRequestTest, AnswersAreBoundedAsTheyArrive)
{
    const QByteArray limit(Mailbox::maxAnswerBytes, 'p');
    m_server.on("GET", "/probe", Behaviour::answer(200, limit), test::MailboxServer::Times::once);
    const Mailbox::Answer whole = get();
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->size(), Mailbox::maxAnswerBytes);

    // One byte more fails whatever the status.
    m_server.on("GET", "/probe", Behaviour::answer(200, limit + 'p'), test::MailboxServer::Times::once);
    EXPECT_EQ(failure(get()), Failure::tooBig());
    m_server.on("GET", "/probe", Behaviour::answer(404, limit + R"({"error":"x"})"), test::MailboxServer::Times::once);
    EXPECT_EQ(failure(get()), Failure::tooBig());

    // A gigabyte announced is refused on the announcement, with the
    // connection left open and a time-out far away.
    Behaviour announced = Behaviour::answer(200, "tiny");
    announced.announcedLength = qint64(1) << 30;
    m_server.on("GET", "/probe", announced, test::MailboxServer::Times::once);
    EXPECT_EQ(failure(get()), Failure::tooBig());

    // No announcement and no end: the client counts what arrives and drops
    // the answer past the limit instead of waiting for an end that never
    // comes.
    Behaviour endless = Behaviour::drip(200, QByteArray(1 << 20, 's'), 1 << 20, 1ms);
    endless.announcedLength = -1;
    endless.endless = true;
    m_server.on("GET", "/probe", endless, test::MailboxServer::Times::once);
    EXPECT_EQ(failure(get()), Failure::tooBig());
}

TEST_F(MailboxRequestTest, WhatKeepsTheWholeAnswerAwayIsOffline)
{
    // The wait for data is far from the pauses that must pass it, so a
    // machine busy with other work does not turn one into the other.
    configure(m_server.baseUrl(), 1s);
    // Silence past the wait for data.
    m_server.on("GET", "/probe", Behaviour::stall(), test::MailboxServer::Times::once);
    EXPECT_EQ(failure(get()), Failure::offline());
    // A body cut short, under a success and under a refusal.
    m_server.on("GET", "/probe", Behaviour::cut(200, QByteArray(1000, 'c'), 400), test::MailboxServer::Times::once);
    EXPECT_EQ(failure(get()), Failure::offline());
    m_server.on("GET", "/probe", Behaviour::cut(404, R"({"error":"no_inbox"})", 8), test::MailboxServer::Times::once);
    EXPECT_EQ(failure(get()), Failure::offline());
    // A drip that pauses longer than the wait.
    m_server.on("GET", "/probe", Behaviour::drip(200, "abcdef", 3, 2500ms), test::MailboxServer::Times::once);
    EXPECT_EQ(failure(get()), Failure::offline());
    // A drip that keeps coming is an answer: the wait is for data.
    m_server.on("GET", "/probe", Behaviour::drip(200, QByteArray(60, 'd'), 6, 50ms), test::MailboxServer::Times::once);
    EXPECT_EQ(get(), Mailbox::Answer(QByteArray(60, 'd')));

    // Nothing listening.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    configure(QUrl(QStringLiteral("http://127.0.0.1:%1/v1").arg(port)));
    EXPECT_EQ(failure(get()), Failure::offline());
}

TEST_F(MailboxRequestTest, OnlyAnAnswerThatCameWholeAndUnencodedIsTaken)
{
    // A package of 8 MiB that does not compress much, as a sealed one.
    QByteArray package(8 << 20, Qt::Uninitialized);
    quint32 seed = 7;
    for (char& byte : package) {
        seed = seed * 1'103'515'245u + 12'345u;
        byte = char(seed >> 24);
    }
    const struct {
        const char* name;
        Behaviour behaviour;
        const char* why;
    } cases[] = {
        {"a bomb of 512 MiB, 500 KiB on the wire", Behaviour::gzipBomb(qint64(512) << 20), "Content-Encoding"},
        {"gzip cut in the middle", Behaviour::gzipCut(200, package), "Content-Encoding"},
        {"whole gzip, not asked for", Behaviour::gzipped(200, package), "Content-Encoding"},
        {"a refusal in gzip", Behaviour::gzipped(404, R"({"error":"no_inbox"})"), "Content-Encoding"},
        {"cut short", Behaviour::cut(200, package, 1000), "broke off after 1000 bytes"},
    };
    for (const auto& c : cases) {
        m_server.clearOverrides();
        m_server.clearLog();
        m_server.on("GET", "/probe", c.behaviour);
        test::LogCapture log;
        EXPECT_EQ(failure(get()), Failure::offline()) << c.name;
        ASSERT_EQ(m_server.log().size(), 1) << c.name;
        EXPECT_EQ(m_server.log()[0].values("Accept-Encoding"), QList<QByteArray>{"identity"}) << c.name;
        const QStringList said = log.entries().filter("mailbox:");
        ASSERT_EQ(said.size(), 1) << c.name;
        EXPECT_TRUE(said[0].startsWith("ERROR output: mailbox: the answer to GET /v1/probe was not taken: "))
            << said[0].toStdString();
        EXPECT_TRUE(said[0].contains(c.why)) << said[0].toStdString();
    }
    // Declared as no encoding at all, it is the answer.
    m_server.clearOverrides();
    m_server.on("GET", "/probe", Behaviour::answer(200, package, {{"Content-Encoding", "identity"}}));
    EXPECT_EQ(get(), Mailbox::Answer(package));
}

TEST_F(MailboxRequestTest, AWholeAnswerHasADeadlineBesidesTheWaitForData)
{
    // The wait for data is far from the drip's pauses, so a machine busy
    // with other work does not end a drip by it.
    Mailbox::Config config = Mailbox::config();
    config.timeout = 1s;
    config.deadline = 1500ms;
    config.packageDeadline = 5s;
    Mailbox::configure(config);

    // One byte every 100 ms, no length, no end: the wait for data never
    // runs out, the deadline does.
    m_server.on("GET", "/probe", Behaviour::endlessDrip(100ms), test::MailboxServer::Times::once);
    test::LogCapture log;
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(failure(get()), Failure::offline());
    EXPECT_GE(clock.elapsed(), 1400);
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(log.entries().filter("mailbox:"),
              QStringList{"ERROR output: mailbox: the answer to GET /v1/probe was not taken: no whole answer within 1.5 s"});

    // A package takes longer: 20 bytes over two seconds come whole, and the
    // same answer to a small request is dropped.
    Behaviour slow = Behaviour::drip(200, QByteArray(20, 'p'), 1, 100ms);
    slow.announcedLength = -1;
    m_server.on("GET", "/probe", slow);
    Mailbox::Outgoing download = outgoing("GET", "/probe");
    download.carriesPackage = true;
    EXPECT_EQ(await(Mailbox::request(download)), Mailbox::Answer(QByteArray(20, 'p')));
    EXPECT_EQ(failure(get()), Failure::offline());
}

TEST_F(MailboxRequestTest, TokenHashOfPublishedBytes)
{
    QByteArray bytes;
    for (char c = 0; c < 32; ++c)
        bytes.append(c);
    const QString token = QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    EXPECT_EQ(Mailbox::tokenHash(token), "Yw3NKWbEM2aRElRIu7JbT_QSpJxzLbLIq8G4WBvXEN0");
    EXPECT_EQ(Mailbox::tokenHash(u"not base64url!"), std::nullopt);
    EXPECT_EQ(Mailbox::tokenHash(u"a b"), std::nullopt);
}

TEST_F(MailboxRequestTest, SentencesForCodes)
{
    const struct {
        const char* code;
        const char* sentence;
    } cases[] = {
        {"bad_token", "The invite is no longer valid: ask for a new link."},
        {"wrong_sender", "Another person already used this invite: ask for a new link."},
        {"too_big", "The package is too big: at most 25 MB."},
        {"too_many", "Too many packages today with this invite. Try again tomorrow."},
        {"inbox_full", "The recipient's inbox is full. Ask them to open Tolvan."},
        {"offline", "Could not reach Tolvan's mailbox. Check the internet connection, or save the edits as a file."},
        {"busy", "Tolvan's mailbox is busy right now. Try again in a minute."},
        {"feedback_off", "The developer's mailbox is not taking feedback right now. Try again later."},
        {"no_inbox", "The mailbox refused the edits (no_inbox)."},
        {"Busy", "The mailbox refused the edits (Busy)."},
        {"http_502", "The mailbox refused the edits (http_502)."},
    };
    for (const auto& c : cases)
        EXPECT_EQ((Failure{0, QString::fromUtf8(c.code)}.message()), QString::fromUtf8(c.sentence)) << c.code;
    EXPECT_EQ((Failure{404, "no_inbox"}).caseName(), "failure(404, no_inbox)");
    EXPECT_EQ(Mailbox::Error::of(Mailbox::Error::Kind::noKeys).message(),
              "Tolvan could not make its keys: the keyring refused.");
}
