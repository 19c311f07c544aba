// What the built service does with oversized, cut, lying and malformed
// requests, with uploads past a quota, and with a bad command line: each
// gets its status (or its exit code) and a log line, and nothing of it is
// stored.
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

// Names of the plain files directly in `folder`. A folder that does not exist gives an empty list,
// so a check for "no files" also passes when the service never made that folder.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot);
}

// A connection of the test's own for requests that pause between their
// head and their body: what the service says, and when.
class Wire {
public:
    explicit Wire(quint16 port) : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The socket is closed only when ::socket succeeded, and -1 then marks the failure for
        // connected() and the destructor.
        if (m_fd >= 0 && ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~Wire()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // Copying is deleted so that only one Wire ever closes a given descriptor.
    Wire(const Wire&) = delete;
    Wire& operator=(const Wire&) = delete;

    bool connected() const { return m_fd >= 0; }
    // All of `bytes`, or false.
    bool send(const QByteArray& bytes)
    {
        // ::send may take only part of the buffer, so the loop resends from `sent` until all of it
        // has gone. MSG_NOSIGNAL makes a peer that has closed give an error here instead of a
        // SIGPIPE that would end the test process. On false, some bytes may already have gone.
        for (qsizetype sent = 0; sent < bytes.size();) {
            const ssize_t n = ::send(m_fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += n;
        }
        return true;
    }
    // Reads until `received` holds a whole answer after `from`, the service
    // closes, or `timeoutMs` pass.
    void receive(qsizetype from = 0, int timeoutMs = 20'000)
    {
        // There is one deadline for the whole read, not one per poll, so many small arrivals
        // cannot stretch the wait past `timeoutMs`.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        // Only the bytes from `from` on are judged. After an interim "100 Continue" answer, the
        // caller passes where it ends, so that answer is not taken as the whole final answer.
        while (!isWhole(received.mid(from))) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd waiting{m_fd, POLLIN, 0};
            // Both a deadline already passed and a poll that times out or fails end the read. What
            // arrived stays in `received`.
            if (left.count() <= 0 || ::poll(&waiting, 1, int(left.count())) <= 0)
                return;
            char buffer[4096];
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            // A return of 0 means the service closed its end, and a negative one means an error.
            // Either way the caller judges whatever `received` holds.
            if (n <= 0)
                return;
            received.append(buffer, n);
        }
    }
    // An answer's head and as much body as its Content-Length says.
    static bool isWhole(const QByteArray& bytes)
    {
        // For example, a head with "Content-Length: 19" followed by 19 body bytes is whole, and so
        // is one with 18 more bytes waiting. A head with no Content-Length counts as whole on its
        // own, because `length` stays 0.
        const qsizetype headEnd = bytes.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return false;
        qint64 length = 0;
        // The head is split on '\n', so each line keeps its '\r'; trimmed() drops it. mid(15)
        // skips the 15 characters of "content-length:". If there are several such lines, the last
        // one wins.
        for (const QByteArray& line : bytes.left(headEnd).split('\n'))
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        // The body starts 4 bytes past `headEnd`, after the blank line.
        return bytes.size() - headEnd - 4 >= length;
    }

    // Everything read on this connection so far, across calls to receive(). It is public so that
    // tests can match on the raw bytes.
    QByteArray received;

private:
    int m_fd;
};

// A call sent as a careful client sends a large body: the head with
// "Expect: 100-continue", then the body only once the service says to go on.
struct Staged {
    bool toldToContinue = false;
    int status = 0;
    QByteArray body;
};

// The head is written by hand so that the body can be held back. Content-Length is the call's
// announced size if it has one, otherwise the body's size: twoGigabytes announces 2147483648 with
// an empty body. The call's own headers follow the fixed ones.
Staged sendHeadFirst(quint16 port, const Call& call)
{
    QByteArray head = call.method + ' ' + call.path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nExpect: 100-continue\r\n"
                      + "Content-Length: " + QByteArray::number(call.announced.value_or(call.body.size())) + "\r\n";
    for (const auto& [name, value] : call.headers)
        head += name + ": " + value + "\r\n";
    Wire wire(port);
    Staged staged;
    // On a failed connect or send, the defaults come back: toldToContinue false and status 0.
    if (!wire.connected() || !wire.send(head + "\r\n"))
        return staged;
    // The first read stops at whichever whole answer comes first, either the interim 100 or a
    // final answer to the head alone.
    wire.receive();
    qsizetype answerStart = 0;
    // Only a 100 answer leads to sending the body. Any other first answer is the final one and is
    // judged from byte 0.
    if (wire.received.startsWith("HTTP/1.1 100 ")) {
        staged.toldToContinue = true;
        answerStart = wire.received.indexOf("\r\n\r\n") + 4;
        if (!wire.send(call.body))
            return staged;
        wire.receive(answerStart);
    }
    // `status` stays 0 unless a whole "HTTP/1.1 " answer came. mid(9, 3) is the three digits after
    // that prefix.
    const QByteArray answer = wire.received.mid(answerStart);
    if (answer.startsWith("HTTP/1.1 ") && Wire::isWhole(answer)) {
        staged.status = answer.mid(9, 3).toInt();
        staged.body = answer.mid(answer.indexOf("\r\n\r\n") + 4);
    }
    return staged;
}

class LimitsTest : public ::testing::Test {
protected:
    // startService asserts inside itself, so ASSERT_NO_FATAL_FAILURE is what stops SetUp when the
    // service does not come up or the registration fails.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_NO_FATAL_FAILURE(startService("data"));
    }

    // A service (in place of the one before) on a data folder of its own,
    // with the owner's inbox (which also takes feedback) holding one live
    // token, so uploads get as far as their body.
    void startService(const QString& folder, const QStringList& options = {})
    {
        // data() builds paths from m_data, so after a restart every folder check looks at the new
        // service's folder.
        m_data = m_dir.path() + '/' + folder;
        // The previous service object is destroyed before the next one is built on its own folder.
        m_service.reset();
        // A rate of 1000 unsigned calls per address. ServiceRateTest shows that a rate of 1
        // refuses calls after a burst of ten, and these tests send many unsigned calls.
        m_service.emplace(m_data, QStringList{"--unsigned-rate-per-address", "1000", "--feedback-inbox", m_inbox}
                                      + options);
        ASSERT_TRUE(m_service->running());
        const QByteArray registration =
            R"({"inbox":")" + m_inbox + R"(","signKey":")" + b64(m_owner.publicKey()) + "\"}";
        // Each signed call takes the next value of m_time as its time, so no two signed calls
        // share one.
        ASSERT_EQ(send(Call{"POST", "/v1/inboxes", registration, {}, {}, {}}.signedBy(m_owner, m_time++)).status, 200);
        ASSERT_EQ(addToken(m_token).status, 201);
    }

    Answer send(const Call& call) { return test::exchange(m_service->port(), call); }
    Answer addToken(const QByteArray& token)
    {
        // The service is given only the base64 of the token's SHA-256 and an expiry an hour from
        // now. upload() later sends the token itself in X-Tolvan-Token.
        const QByteArray body = R"({"tokenHash":")" + b64(QCryptographicHash::hash(token, QCryptographicHash::Sha256))
                                + R"(","expiresAt":)" + QByteArray::number(test::nowSeconds() + 3600) + '}';
        return send(Call{"POST", "/v1/inboxes/" + m_inbox + "/tokens", body, {}, {}, {}}.signedBy(m_owner, m_time++));
    }
    // With the fixture's token unless another is named.
    Call upload(QByteArray body, const QByteArray& token = {}) const
    {
        Call call{"POST", "/v1/inboxes/" + m_inbox + "/packages", std::move(body), {}, {}, {}};
        // An empty `token` means the fixture's token, so this helper cannot send an empty one.
        return call.header("X-Tolvan-Token", b64(token.isEmpty() ? m_token : token))
            .header("X-Tolvan-Sender", b64(m_owner.publicKey()));
    }
    Call feedback(QByteArray body) const
    {
        Call call{"POST", "/v1/feedback", std::move(body), {}, {}, {}};
        // Feedback carries the sender's key but no token.
        return call.header("X-Tolvan-Sender", b64(m_owner.publicKey()));
    }
    QByteArray listing()
    {
        // The signed owner's list of packages. The tests expect "[]" when nothing was stored.
        return send(Call{"GET", "/v1/inboxes/" + m_inbox + "/packages", {}, {}, {}, {}}.signedBy(m_owner, m_time++)).body;
    }
    QString data(const QString& below) const { return m_data + '/' + below; }

    QTemporaryDir m_dir;
    QString m_data;
    std::optional<test::Service> m_service;
    // A fixed key made from 32 'o' bytes. The * assumes fromRaw accepts those bytes.
    SigningKey m_owner = *SigningKey::fromRaw(QByteArray(32, 'o'));
    QByteArray m_inbox = b64("inbox-of-owner-1");
    QByteArray m_token = "token-for-limits";
    // Signed times start 200 seconds before now and rise by one with each signed call.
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
    // This case's name puts the cap at 26'279'936 bytes, one below this body's size.
    Call packageByOne = upload(QByteArray(26'279'937, 'p'));
    // The qint64 in the call announces 65'537 bytes, one past 64 KiB, while no body is sent. stats
    // announces 16'385 bytes.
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
    // After the five refusals, nothing is listed and nothing is left in tmp or packages.
    EXPECT_EQ(listing(), "[]");
    EXPECT_EQ(filesIn(data("tmp")), QStringList());
    EXPECT_EQ(filesIn(data("packages")), QStringList());
    EXPECT_TRUE(m_service->log().contains("413")) << m_service->log().constData();
}

TEST_F(LimitsTest, ACutOrLyingBodyStoresNothing)
{
    // 100'000 bytes are announced, but the sending stops at 50'000.
    Call cut = upload(QByteArray(100'000, 'c'));
    cut.sendOnly = 50'000;
    // A status of 0 is expected, since no answer is expected for a body that never completes.
    EXPECT_EQ(send(cut).status, 0);
    Call lying = upload(QByteArray(10, 'l'));
    // This call announces 1000 bytes, but only the 10 it has are sent.
    lying.announced = 1000;
    lying.sendOnly = 10;
    EXPECT_EQ(send(lying).status, 0);
    // The service can log a cut body only after the client has stopped, so the test waits up to 10
    // s for both log lines.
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
    // With chunked framing and no length, the expected answer is 411, like a call with no length
    // at all.
    chunked.header("Transfer-Encoding", "chunked");
    // No Content-Length at all: there is no body to judge before it comes.
    const Call unannounced = upload({});
    Call flood{"GET", "/v1/links/AAAAAAAA", {}, {}, {}, {}};
    // There are 400 headers of 60-byte values, while hugeHeader is one 20'000-byte value. Both are
    // expected to get 431.
    for (int i = 0; i < 400; ++i)
        flood.header("X-Flood-" + QByteArray::number(i), QByteArray(60, 'f'));
    Call hugeHeader{"GET", "/v1/links/AAAAAAAA", {}, {}, {}, {}};
    hugeHeader.header("X-Huge", QByteArray(20'000, 'h'));
    Call twoLengths = upload("twelve bytes");
    // "twelve bytes" is 12 bytes long, so a second Content-Length of 5 disagrees with it.
    twoLengths.header("Content-Length", "5");
    Call negativeLength = upload({});
    negativeLength.header("Content-Length", "-1");
    // The bytes 0xff and 0xfe are not valid UTF-8. The call is signed, so it reaches the JSON
    // check.
    Call badJson{"POST", "/v1/inboxes/" + m_inbox + "/tokens", "{\"tokenHash\":\"\xff\xfe\",\"expiresAt\":1}", {}, {}, {}};
    badJson.signedBy(m_owner, m_time++);
    QByteArray manyTokens = R"({"expiresAt":1,"tokenHash":[)";
    for (int i = 0; i < 10'000; ++i)
        manyTokens += (i ? ",\"" : "\"") + QByteArray::number(i % 10) + '"';
    Call tokenFlood{"POST", "/v1/inboxes/" + m_inbox + "/tokens", manyTokens + "]}", {}, {}, {}};
    tokenFlood.signedBy(m_owner, m_time++);
    Call badSignature{"GET", "/v1/inboxes/" + m_inbox + "/packages", {}, {}, {}, {}};
    // An 86-character signature of 'A's with a fresh time. The expected answer is 404.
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
             Case{"an upload without a length", unannounced, 411},
             Case{"a header flood", flood, 431},
             Case{"one huge header", hugeHeader, 431},
             Case{"two lengths that differ", twoLengths, 400},
             Case{"a negative length", negativeLength, 400},
             Case{"JSON that is not UTF-8", badJson, 400},
             Case{"10,000 tokens in one body", tokenFlood, 400},
             Case{"a signature that does not verify", badSignature, 404},
         }) {
        // Only log bytes written after this point are searched, so each case needs its own log
        // line with its status between spaces.
        const qsizetype logged = m_service->log().size();
        const Answer answer = send(one.call);
        EXPECT_EQ(answer.status, one.status) << one.name << ": " << answer.body.constData();
        EXPECT_TRUE(m_service->log().mid(logged).contains(' ' + QByteArray::number(one.status) + ' '))
            << one.name << ": no log line";
    }
    EXPECT_EQ(filesIn(data("tmp")), QStringList());
    EXPECT_EQ(filesIn(data("packages")), QStringList());
    // After every refusal, a plain upload is still stored as the only package.
    EXPECT_EQ(send(upload("still serving")).status, 201);
    EXPECT_EQ(filesIn(data("packages")).size(), 1);
    EXPECT_TRUE(m_service->running());
}

TEST_F(LimitsTest, ATransferCodingOtherThanChunkedBesideALengthIsRefusedInEitherOrder)
{
    // A proxy that frames the body by its coding sees another request in it
    // than a service that goes by the length: nothing of it is taken.
    const Call call = upload({});
    // The upload's token and sender headers are copied raw, because the framing lines are placed
    // around them in both orders.
    QByteArray headers;
    for (const auto& [name, value] : call.headers)
        headers += name + ": " + value + "\r\n";
    // The body is 23 bytes, which is also the length announced for it.
    const QByteArray body = "12\r\ntwelve bytes\r\n0\r\n\r\n";
    const QByteArray coding = "Transfer-Encoding: gzip\r\n";
    const QByteArray length = "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    for (const QByteArray& framing : {coding + length, length + coding}) {
        // A new connection for each order, since each answer is expected to close its connection.
        Wire wire(m_service->port());
        ASSERT_TRUE(wire.send("POST " + call.path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + framing + headers + "\r\n" + body));
        wire.receive();
        EXPECT_TRUE(wire.received.startsWith("HTTP/1.1 400 ")) << framing.constData() << wire.received.constData();
        EXPECT_TRUE(wire.received.contains("Connection: close")) << framing.constData();
    }
    EXPECT_EQ(listing(), "[]");
    EXPECT_EQ(filesIn(data("packages")), QStringList());
    EXPECT_TRUE(m_service->log().contains("bad_request: a transfer coding other than chunked")) << m_service->log().constData();
}

// Each row restarts the service on a folder of its own, "quota-0" and on, so counts from one row
// never reach the next.
TEST_F(LimitsTest, EachQuotaRefusesWithItsOwnCodeBeforeTheBodyIsSent)
{
    struct Row {
        const char* name;
        QStringList options;
        const char* kind; // "upload", "feedback" or "token"
        int bytes;        // of each package
        int taken;        // calls taken before the refused one
        int status;
        QByteArray code;
    };
    const Row rows[] = {
        {"a token's packages a day", {"--daily-packages", "2"}, "upload", 10, 2, 429, "too_many"},
        {"a sender's feedback a day", {"--daily-feedback", "2"}, "feedback", 10, 2, 429, "too_many"},
        {"a client address's packages a day", {"--address-packages", "3"}, "feedback", 10, 3, 429, "address_limit"},
        {"an inbox's packages", {"--inbox-packages", "2"}, "upload", 10, 2, 507, "inbox_full"},
        {"an inbox's megabytes", {"--inbox-mb", "1"}, "upload", 400'000, 2, 507, "inbox_full"},
        {"the service's megabytes", {"--max-stored-mb", "1"}, "upload", 400'000, 2, 507, "service_full"},
        // The fixture's token is the first of three.
        {"an inbox's live tokens", {"--inbox-tokens", "3"}, "token", 0, 2, 507, "too_many_tokens"},
    };
    int row = 0;
    for (const Row& one : rows) {
        ASSERT_NO_FATAL_FAILURE(startService("quota-" + QString::number(row++), one.options)) << one.name;
        const QByteArray kind = one.kind;
        const auto call = [&](int i) {
            // Each call's body is filled with its own letter, 'a' plus its index, so no two bodies
            // are alike.
            const QByteArray body(one.bytes, char('a' + i));
            return kind == "upload" ? upload(body) : feedback(body);
        };
        for (int i = 0; i < one.taken; ++i) {
            // Token rows add tokens through the owner's signed call, and every other row stores an
            // upload or feedback. All of these must answer 201.
            const int status = kind == "token" ? addToken("more-tokens-" + QByteArray::number(i)).status
                                               : send(call(i)).status;
            ASSERT_EQ(status, 201) << one.name << ", call " << i;
        }
        // The refused token is sent whole as an ordinary signed call, since its small body needs
        // no head-first sending.
        if (kind == "token") {
            const Answer refused = addToken("one-token-too-many");
            EXPECT_EQ(refused.status, one.status) << one.name;
            EXPECT_EQ(refused.body, R"({"error":")" + one.code + "\"}") << one.name;
        } else {
            // Refused from its head: the body is never sent.
            const Staged refused = sendHeadFirst(m_service->port(), call(one.taken));
            EXPECT_FALSE(refused.toldToContinue) << one.name;
            EXPECT_EQ(refused.status, one.status) << one.name;
            EXPECT_EQ(refused.body, R"({"error":")" + one.code + "\"}") << one.name;
            EXPECT_EQ(filesIn(data("packages")).size(), one.taken) << one.name;
            EXPECT_EQ(filesIn(data("tmp")), QStringList()) << one.name;
        }
        // The log must show both the status between spaces and the code followed by ": ".
        EXPECT_TRUE(m_service->log().contains(" " + QByteArray::number(one.status) + " ")
                    && m_service->log().contains(one.code + ": "))
            << one.name << ": " << m_service->log().constData();
    }
}

TEST_F(LimitsTest, AQuotaFilledWhileABodyArrivesRemovesThatBody)
{
    // A limit of one package lets the second upload, sent while the first is still arriving, fill
    // the inbox.
    ASSERT_NO_FATAL_FAILURE(startService("race", {"--inbox-packages", "1"}));
    // Admitted while the inbox is empty; half of its body on the way.
    const Call slow = upload(QByteArray(100'000, 's'));
    // The head is written by hand so the body can go in two halves. Its Content-Length of 100000
    // matches `slow`'s body.
    QByteArray head = "POST " + slow.path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100000\r\n";
    for (const auto& [name, value] : slow.headers)
        head += name + ": " + value + "\r\n";
    Wire wire(m_service->port());
    ASSERT_TRUE(wire.send(head + "\r\n" + slow.body.left(50'000)));
    // One file in tmp shows that the service admitted the head and began writing the body before
    // the inbox fills.
    ASSERT_TRUE(test::waitUntil([&] { return filesIn(data("tmp")).size() == 1; }, 10'000));
    // Another fills the inbox meanwhile.
    ASSERT_EQ(send(upload("quick")).status, 201);
    ASSERT_TRUE(wire.send(slow.body.mid(50'000)));
    wire.receive();
    EXPECT_TRUE(wire.received.startsWith("HTTP/1.1 507 ")) << wire.received.constData();
    EXPECT_TRUE(wire.received.endsWith(R"({"error":"inbox_full"})")) << wire.received.constData();
    EXPECT_EQ(filesIn(data("packages")).size(), 1);
    // The half-stored body is removed, and the only package kept is "quick".
    EXPECT_EQ(filesIn(data("tmp")), QStringList());
    EXPECT_TRUE(m_service->log().contains("inbox_full: inbox limit while the body arrived"))
        << m_service->log().constData();
}

TEST_F(LimitsTest, AClientThatAsksToContinueSendsItsBodyOnlyOnceTheHeadIsAdmitted)
{
    // One package a day per token, and at most 1 MB per inbox.
    ASSERT_NO_FATAL_FAILURE(startService("continue", {"--daily-packages", "1", "--inbox-mb", "1"}));
    // A second token, so that the 2'000'000-byte case is refused for the inbox's megabytes and not
    // for the first token's daily count.
    ASSERT_EQ(addToken("second-token").status, 201);
    struct Case {
        const char* name;
        Call call;
        int status;
        bool toldToContinue;
    };
    Call twoGigabytes = upload({});
    twoGigabytes.announced = qint64(2) << 30;
    const QByteArray registration = R"({"inbox":")" + b64("inbox-of-other-1") + R"(","signKey":")"
                                    + b64(m_owner.publicKey()) + "\"}";
    // The cases run in order. "admitted" uses the first token's single package for the day, which
    // is why "second package" gets 429.
    for (const Case& one : {
             Case{"admitted", upload("first package"), 201, true},
             Case{"2 GB announced", twoGigabytes, 413, false},
             Case{"an unsigned registration", Call{"POST", "/v1/inboxes", registration, {}, {}, {}}, 401, false},
             Case{"an unknown token", upload("x", "no-such-token"), 403, false},
             Case{"past the token's daily count", upload("second package"), 429, false},
             Case{"past the inbox's megabytes", upload(QByteArray(2'000'000, 'b'), "second-token"), 507, false},
         }) {
        const Staged staged = sendHeadFirst(m_service->port(), one.call);
        EXPECT_EQ(staged.toldToContinue, one.toldToContinue) << one.name;
        EXPECT_EQ(staged.status, one.status) << one.name << ": " << staged.body.constData();
    }
    // Only the admitted case's body was stored, and nothing is left in tmp.
    EXPECT_EQ(filesIn(data("packages")).size(), 1);
    EXPECT_EQ(filesIn(data("tmp")), QStringList());
}

TEST(ServiceRateTest, AnAddressPastItsRateIsToldTheServiceIsBusy)
{
    QTemporaryDir dir;
    test::Service service(dir.path() + "/data", {"--unsigned-rate-per-address", "1"});
    ASSERT_TRUE(service.running());
    // Ten at once are taken (the burst), then about one a second.
    QList<int> statuses;
    // An unknown link answers 404, so each 404 marks a call that got past the rate and each 429
    // one that did not.
    for (int i = 0; i < 14; ++i)
        statuses << test::exchange(service.port(), Call{"GET", "/v1/links/AAAAAAAA", {}, {}, {}, {}}).status;
    EXPECT_EQ(statuses.count(404), 10) << statuses.size();
    EXPECT_GE(statuses.count(429), 3);
    EXPECT_TRUE(service.log().contains("busy: rate of 127.0.0.1"));
}

TEST(ServiceCommandLineTest, HelpListsEveryOptionAndBadOnesEndWithCodeTwo)
{
    QProcess help;
    // The first part checks that --help exits with 0 and names each listed option and the default
    // listen address.
    help.start(QStringLiteral(TOLVAN_MAILBOX_BINARY), {"--help"});
    ASSERT_TRUE(help.waitForFinished(10'000));
    EXPECT_EQ(help.exitCode(), 0);
    const QByteArray text = help.readAllStandardOutput();
    for (const char* option : {"--listen ADDRESS:PORT", "--listen unix:PATH", "--socket-group", "--buffer-mb",
                               "any local user", "--data FOLDER", "--proxy", "--feedback-inbox", "--daily-packages",
                               "--inbox-packages", "--retention-days", "--max-connections", "--max-per-address",
                               "--min-upload-rate", "--threads", "--rate-per-address", "--unsigned-rate-per-address",
                               "--rate-per-key", "--min-free-mb", "--daily-feedback", "--address-packages",
                               "--inbox-mb", "--inbox-tokens", "--max-stored-mb", "--address-inboxes",
                               "--address-records", "--inbox-idle-days", "--address-mb", "--network-mb",
                               "(default 127.0.0.1:8470)"})
        EXPECT_TRUE(text.contains(option)) << option;

    QTemporaryDir dir;
    // An empty plain file, so that "file/below" as --data sits under a file and cannot be made as
    // a folder.
    QFile blocker(dir.path() + "/file");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    for (const QStringList& arguments : {QStringList{"--frobnicate"}, QStringList{"--listen", "127.0.0.1"},
                                         QStringList{"--listen", "127.0.0.1:99999"}, QStringList{"--daily-packages", "-1"},
                                         QStringList{"--inbox-mb", "0"}, QStringList{"--max-stored-mb", "lots"},
                                         QStringList{"--feedback-inbox", "short"}, QStringList{"--data"},
                                         QStringList{"--listen", "unix:"}, QStringList{"--buffer-mb", "0"},
                                         QStringList{"--socket-group", "no-such-group-here"},
                                         QStringList{"--listen", "127.0.0.1:0", "--data", dir.path() + "/file/below"}}) {
        QProcess run;
        run.start(QStringLiteral(TOLVAN_MAILBOX_BINARY), arguments);
        ASSERT_TRUE(run.waitForFinished(10'000)) << arguments.join(' ').toStdString();
        // Each bad command line must end with code 2 and exactly one stderr line that starts with
        // the program's name.
        EXPECT_EQ(run.exitCode(), 2) << arguments.join(' ').toStdString();
        const QByteArray error = run.readAllStandardError();
        EXPECT_TRUE(error.startsWith("tolvan-mailbox: ")) << error.constData();
        EXPECT_EQ(error.count('\n'), 1) << error.constData();
    }
}

} // namespace
} // namespace tolvan
