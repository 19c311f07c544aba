// What the built service does with oversized, cut, lying and malformed
// requests, and with a bad command line: each gets its status (or its exit
// code) and a log line, and nothing of it is stored.
#include "Service.h"

#include <gtest/gtest.h>

#include "support/QtPrinters.h"
#include "support/WaitUntil.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

namespace tolvan {
namespace {

using test::b64;

using test::Answer;
using test::Call;

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot);
}

class LimitsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_service.emplace(m_dir.path() + "/data", QStringList{"--unsigned-rate-per-address", "1000"});
        ASSERT_TRUE(m_service->running());
        // An inbox with one live token, so uploads get as far as their body.
        const QByteArray registration =
            R"({"inbox":")" + m_inbox + R"(","signKey":")" + b64(m_owner.publicKey()) + "\"}";
        ASSERT_EQ(send(Call{"POST", "/v1/inboxes", registration, {}, {}, {}}.signedBy(m_owner, m_time++)).status, 200);
        const QByteArray token = R"({"tokenHash":")" + b64(QCryptographicHash::hash(m_token, QCryptographicHash::Sha256))
                                 + R"(","expiresAt":)" + QByteArray::number(test::nowSeconds() + 3600) + '}';
        ASSERT_EQ(send(Call{"POST", "/v1/inboxes/" + m_inbox + "/tokens", token, {}, {}, {}}.signedBy(m_owner, m_time++))
                      .status,
                  201);
    }

    Answer send(const Call& call) { return test::exchange(m_service->port(), call); }
    Call upload(QByteArray body) const
    {
        Call call{"POST", "/v1/inboxes/" + m_inbox + "/packages", std::move(body), {}, {}, {}};
        return call.header("X-Tolvan-Token", b64(m_token)).header("X-Tolvan-Sender", b64(m_owner.publicKey()));
    }
    QByteArray listing()
    {
        return send(Call{"GET", "/v1/inboxes/" + m_inbox + "/packages", {}, {}, {}, {}}.signedBy(m_owner, m_time++)).body;
    }
    QString data(const QString& below) const { return m_dir.path() + "/data/" + below; }

    QTemporaryDir m_dir;
    std::optional<test::Service> m_service;
    SigningKey m_owner = *SigningKey::fromRaw(QByteArray(32, 'o'));
    QByteArray m_inbox = b64("inbox-of-owner-1");
    QByteArray m_token = "token-for-limits";
    qint64 m_time = test::nowSeconds() - 200;
};

TEST_F(LimitsTest, BodiesPastTheirRouteCapAreRefusedBeforeAByteIsRead)
{
    struct Case {
        const char* name;
        Call call;
    };
    Call twoGigabytes = upload({});
    twoGigabytes.announced = qint64(2) << 30;
    Call packageByOne = upload(QByteArray(26'279'937, 'p'));
    Call json{"POST", "/v1/inboxes/" + m_inbox + "/tokens", {}, {}, qint64(64 * 1024 + 1), {}};
    Call stats{"POST", "/v1/stats", {}, {}, qint64(16 * 1024 + 1), {}};
    Call feedback{"POST", "/v1/feedback", {}, {}, qint64(2) << 30, {}};
    for (const Case& one : {Case{"2 GB announced for a package", twoGigabytes},
                            Case{"a package one byte past the cap", packageByOne}, Case{"JSON past 64 KiB", json},
                            Case{"stats past 16 KiB", stats}, Case{"feedback of 2 GB", feedback}}) {
        const Answer answer = send(one.call);
        EXPECT_EQ(answer.status, 413) << one.name;
        EXPECT_EQ(answer.body, R"({"error":"too_big"})") << one.name;
    }
    EXPECT_EQ(listing(), "[]");
    EXPECT_EQ(filesIn(data("tmp")), QStringList());
    EXPECT_EQ(filesIn(data("packages")), QStringList());
    EXPECT_TRUE(m_service->log().contains("413")) << m_service->log().constData();
}

TEST_F(LimitsTest, ACutOrLyingBodyStoresNothing)
{
    Call cut = upload(QByteArray(100'000, 'c'));
    cut.sendOnly = 50'000;
    EXPECT_EQ(send(cut).status, 0);
    Call lying = upload(QByteArray(10, 'l'));
    lying.announced = 1000;
    lying.sendOnly = 10;
    EXPECT_EQ(send(lying).status, 0);
    EXPECT_TRUE(test::waitUntil([&] { return m_service->log().count("body cut") >= 2; }, 10'000))
        << m_service->log().constData();
    EXPECT_EQ(listing(), "[]");
    EXPECT_EQ(filesIn(data("tmp")), QStringList());
    EXPECT_EQ(filesIn(data("packages")), QStringList());
    // A whole one after them is taken.
    EXPECT_EQ(send(upload("whole")).status, 201);
    EXPECT_EQ(filesIn(data("packages")).size(), 1);
}

TEST_F(LimitsTest, MalformedRequestsGetTheirStatusAndTheServiceGoesOn)
{
    const QByteArray packages = "/v1/inboxes/" + m_inbox + "/packages/";
    struct Case {
        const char* name;
        Call call;
        int status;
    };
    Call chunked = upload({});
    chunked.header("Transfer-Encoding", "chunked");
    Call flood{"GET", "/v1/links/AAAAAAAA", {}, {}, {}, {}};
    for (int i = 0; i < 400; ++i)
        flood.header("X-Flood-" + QByteArray::number(i), QByteArray(60, 'f'));
    Call badJson{"POST", "/v1/inboxes/" + m_inbox + "/tokens", "{\"tokenHash\":\"\xff\xfe\",\"expiresAt\":1}", {}, {}, {}};
    badJson.signedBy(m_owner, m_time++);
    Call badSignature{"GET", "/v1/inboxes/" + m_inbox + "/packages", {}, {}, {}, {}};
    badSignature.header("X-Tolvan-Time", QByteArray::number(m_time++)).header("X-Tolvan-Signature", QByteArray(86, 'A'));
    for (const Case& one : {
             Case{"../ in an id", Call{"GET", packages + "../../../etc/passwd", {}, {}, {}, {}}, 400},
             Case{"an escaped ../", Call{"GET", packages + "..%2F..%2Fetc", {}, {}, {}, {}}, 400},
             Case{"an escaped NUL", Call{"GET", packages + "a%00b", {}, {}, {}, {}}, 400},
             Case{"a raw NUL", Call{"GET", packages + QByteArray("a\0b", 3), {}, {}, {}, {}}, 400},
             Case{"a link id with ..", Call{"GET", "/v1/links/..", {}, {}, {}, {}}, 400},
             Case{"outside /v1", Call{"GET", "/etc/passwd", {}, {}, {}, {}}, 404},
             Case{"an unknown route", Call{"PUT", "/v1/inboxes", {}, {}, {}, {}}, 404},
             Case{"a chunked body", chunked, 411},
             Case{"a header flood", flood, 431},
             Case{"JSON that is not UTF-8", badJson, 400},
             Case{"a signature that does not verify", badSignature, 404},
         }) {
        const Answer answer = send(one.call);
        EXPECT_EQ(answer.status, one.status) << one.name << ": " << answer.body.constData();
    }
    EXPECT_EQ(send(upload("still serving")).status, 201);
    EXPECT_EQ(filesIn(data("packages")).size(), 1);
    EXPECT_TRUE(m_service->running());
}

TEST(ServiceRateTest, AnAddressPastItsRateIsToldTheServiceIsBusy)
{
    QTemporaryDir dir;
    test::Service service(dir.path() + "/data", {"--unsigned-rate-per-address", "1"});
    ASSERT_TRUE(service.running());
    // Ten at once are taken (the burst), then about one a second.
    QList<int> statuses;
    for (int i = 0; i < 14; ++i)
        statuses << test::exchange(service.port(), Call{"GET", "/v1/links/AAAAAAAA", {}, {}, {}, {}}).status;
    EXPECT_EQ(statuses.count(404), 10) << statuses.size();
    EXPECT_GE(statuses.count(429), 3);
    EXPECT_TRUE(service.log().contains("busy: rate of 127.0.0.1"));
}

TEST(ServiceCommandLineTest, HelpListsEveryOptionAndBadOnesEndWithCodeTwo)
{
    QProcess help;
    help.start(QStringLiteral(TOLVAN_MAILBOX_BINARY), {"--help"});
    ASSERT_TRUE(help.waitForFinished(10'000));
    EXPECT_EQ(help.exitCode(), 0);
    const QByteArray text = help.readAllStandardOutput();
    for (const char* option : {"--listen ADDRESS:PORT", "--data FOLDER", "--proxy", "--feedback-inbox", "--daily-packages",
                               "--inbox-packages", "--retention-days", "--max-connections", "--max-per-address",
                               "--min-upload-rate", "--threads", "--rate-per-address", "--unsigned-rate-per-address",
                               "--rate-per-key", "--min-free-mb", "(default 127.0.0.1:8470)"})
        EXPECT_TRUE(text.contains(option)) << option;

    QTemporaryDir dir;
    QFile blocker(dir.path() + "/file");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    for (const QStringList& arguments : {QStringList{"--frobnicate"}, QStringList{"--listen", "127.0.0.1"},
                                         QStringList{"--listen", "127.0.0.1:99999"}, QStringList{"--daily-packages", "-1"},
                                         QStringList{"--feedback-inbox", "short"}, QStringList{"--data"},
                                         QStringList{"--listen", "127.0.0.1:0", "--data", dir.path() + "/file/below"}}) {
        QProcess run;
        run.start(QStringLiteral(TOLVAN_MAILBOX_BINARY), arguments);
        ASSERT_TRUE(run.waitForFinished(10'000)) << arguments.join(' ').toStdString();
        EXPECT_EQ(run.exitCode(), 2) << arguments.join(' ').toStdString();
        const QByteArray error = run.readAllStandardError();
        EXPECT_TRUE(error.startsWith("tolvan-mailbox: ")) << error.constData();
        EXPECT_EQ(error.count('\n'), 1) << error.constData();
    }
}

} // namespace
} // namespace tolvan
