// A package's download as it goes over the wire: its bytes whole with the
// length announced, and the connection still good for the next request, as
// a client that keeps its connections (the app's) uses it.
#include "Service.h"

#include <gtest/gtest.h>

#include "support/QtPrinters.h"

#include <QCryptographicHash>

namespace tolvan {
namespace {

using test::b64;
using test::Call;

// Reads one answer from `fd`: its head and as many body bytes as its
// Content-Length says. Empty when the connection ends first.
QPair<QByteArray, QByteArray> readAnswer(int fd, QByteArray& pending)
{
    qsizetype headEnd = -1;
    qint64 length = -1;
    while (true) {
        if (headEnd < 0 && (headEnd = pending.indexOf("\r\n\r\n")) >= 0) {
            for (const QByteArray& line : pending.left(headEnd).split('\n'))
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
        }
        if (headEnd >= 0 && length >= 0 && pending.size() >= headEnd + 4 + length) {
            const QByteArray head = pending.left(headEnd);
            const QByteArray body = pending.mid(headEnd + 4, length);
            pending.remove(0, headEnd + 4 + length);
            return {head, body};
        }
        pollfd waiting{fd, POLLIN, 0};
        char buffer[65536];
        if (::poll(&waiting, 1, 20'000) != 1)
            return {};
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return {};
        pending.append(buffer, n);
    }
}

TEST(PackageDownloadTest, APackageComesWholeAndTheConnectionServesTheNextRequest)
{
    QTemporaryDir dir;
    test::Service service(dir.path() + "/data");
    ASSERT_TRUE(service.running());
    const SigningKey owner = *SigningKey::fromRaw(QByteArray(32, 'd'));
    const QByteArray inbox = b64("inbox-download-1");
    const QByteArray token = "token-for-download";
    qint64 time = test::nowSeconds() - 200;
    const auto send = [&](const Call& call) { return test::exchange(service.port(), call); };
    ASSERT_EQ(send(Call{"POST", "/v1/inboxes", R"({"inbox":")" + inbox + R"(","signKey":")" + b64(owner.publicKey()) + "\"}", {}, {}, {}}
                       .signedBy(owner, time++))
                  .status,
              200);
    ASSERT_EQ(send(Call{"POST", "/v1/inboxes/" + inbox + "/tokens",
                        R"({"tokenHash":")" + b64(QCryptographicHash::hash(token, QCryptographicHash::Sha256))
                            + R"(","expiresAt":)" + QByteArray::number(test::nowSeconds() + 3600) + '}',
                        {}, {}, {}}
                       .signedBy(owner, time++))
                  .status,
              201);
    // Larger than a socket takes at once, so that the sending waits for the
    // reader more than once.
    QByteArray package(3'000'000, '\0');
    for (qsizetype i = 0; i < package.size(); ++i)
        package[i] = char(i * 13 + i / 509);
    Call upload{"POST", "/v1/inboxes/" + inbox + "/packages", package, {}, {}, {}};
    upload.header("X-Tolvan-Token", b64(token)).header("X-Tolvan-Sender", b64(owner.publicKey()));
    ASSERT_EQ(send(upload).status, 201);
    const QByteArray list = send(Call{"GET", "/v1/inboxes/" + inbox + "/packages", {}, {}, {}, {}}.signedBy(owner, time++)).body;
    const qsizetype at = list.indexOf("\"id\":\"");
    ASSERT_GE(at, 0) << list.constData();
    const QByteArray path = "/v1/inboxes/" + inbox + "/packages/" + list.mid(at + 6, 36);

    const int fd = test::connectTo(service.port());
    ASSERT_GE(fd, 0);
    QByteArray pending;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const QByteArray request = test::wireOf(Call{"GET", path, {}, {}, {}, {}}.signedBy(owner, time++));
        ASSERT_EQ(::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL), request.size());
        const auto [head, body] = readAnswer(fd, pending);
        ASSERT_TRUE(head.startsWith("HTTP/1.1 200")) << head.constData();
        EXPECT_TRUE(head.contains("Content-Length: 3000000")) << head.constData();
        EXPECT_FALSE(head.toLower().contains("connection: close")) << head.constData();
        EXPECT_TRUE(body == package) << "the package came changed";
    }
    // And after the file, an answer of another kind on the same connection.
    const QByteArray request = test::wireOf(Call{"GET", "/v1/inboxes/" + inbox + "/packages", {}, {}, {}, {}}.signedBy(owner, time++));
    ASSERT_EQ(::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL), request.size());
    const auto [head, body] = readAnswer(fd, pending);
    EXPECT_TRUE(head.startsWith("HTTP/1.1 200")) << head.constData();
    EXPECT_TRUE(body.contains(path.mid(path.lastIndexOf('/') + 1))) << body.constData();
    EXPECT_TRUE(pending.isEmpty()) << "bytes past the answers";
    ::close(fd);
}

} // namespace
} // namespace tolvan
