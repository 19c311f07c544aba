#include "core/Http.h"
#include "support/LoopbackServer.h"
#include "support/WaitUntil.h"


#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QProcess>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <thread>

using namespace tolvan;
using tolvan::test::LoopbackServer;
using tolvan::test::waitUntil;

namespace {

std::unique_ptr<QNetworkReply> get(const QUrl& url)
{
    std::unique_ptr<QNetworkReply> reply(Http::session().get(QNetworkRequest(url)));
    EXPECT_TRUE(waitUntil([&] { return reply->isFinished(); }));
    return reply;
}

} // namespace

TEST(Http, RedirectIsTheFinalAnswerAndTheServerSeesOneRequest)
{
    for (const int status : {301, 302, 303, 307, 308}) {
        SCOPED_TRACE(status);
        LoopbackServer server;
        LoopbackServer target;
        server.answer(status, "moved", "Location: " + target.url("/elsewhere").toEncoded() + "\r\n");
        const auto reply = get(server.url("/feed"));
        EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
        EXPECT_EQ(reply->rawHeader("Location"), target.url("/elsewhere").toEncoded());
        EXPECT_EQ(reply->readAll(), "moved");
        EXPECT_EQ(server.requests().size(), 1);
        EXPECT_EQ(target.requests().size(), 0);
    }
}

TEST(Http, KeepsNoCookiesAndNoCache)
{
    LoopbackServer server;
    server.answer(200, "hello", "Set-Cookie: session=abc; Path=/\r\nCache-Control: max-age=3600\r\n");
    EXPECT_EQ(get(server.url("/a"))->readAll(), "hello");
    const auto second = get(server.url("/a"));
    EXPECT_EQ(second->readAll(), "hello");
    // Both requests reached the server (no cache), the second without the cookie.
    EXPECT_EQ(server.requests().size(), 2);
    for (const auto& [name, value] : server.requests().last().headers)
        EXPECT_FALSE(name.contains("cookie")) << name.constData();
    EXPECT_EQ(Http::session().cache(), nullptr);
    EXPECT_EQ(&Http::session(), &Http::session());
}

// The child half of the next test: an answer streams in without end from a
// server on a thread of its own when main() returns. A cleanup routine
// added before the session was made runs after the session's own, as the
// application object starts to go: by then the session, and its network
// thread, must be gone. That thread reads the application object without a
// lock to deliver its events, and met it half gone once in a few thousand
// runs.
TEST(HttpExitChild, ExitsWhileAnAnswerStreams)
{
    if (qEnvironmentVariableIsEmpty("TOLVAN_HTTP_EXIT_CHILD"))
        GTEST_SKIP() << "runs only as the child of Http.TheSessionGoesBeforeTheApplicationObject";
    static QPointer<QNetworkAccessManager> session;
    qAddPostRoutine([] {
        if (session) {
            fprintf(stderr, "the session outlived the cleanup routines\n");
            fflush(stderr);
            _exit(3);
        }
    });

    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    // Never joined: the process ends with it.
    std::thread([listener] {
        const int connection = ::accept(listener, nullptr, nullptr);
        char request[4096];
        if (connection < 0 || ::recv(connection, request, sizeof request, 0) <= 0)
            return;
        const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Length: 100000000000\r\n\r\n";
        const QByteArray chunk(16 * 1024, 'x');
        if (::send(connection, head.constData(), size_t(head.size()), MSG_NOSIGNAL) < 0)
            return;
        while (::send(connection, chunk.constData(), size_t(chunk.size()), MSG_NOSIGNAL) > 0) {
        }
    }).detach();

    session = &Http::session();
    QNetworkReply* reply =
        session->get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/stream").arg(ntohs(address.sin_port)))));
    qint64 received = 0;
    ASSERT_TRUE(waitUntil([&] {
        received += reply->readAll().size();
        return received > 1024 * 1024;
    }));
    // Left streaming: main() returns and the application object goes.
}

TEST(Http, TheSessionGoesBeforeTheApplicationObject)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TOLVAN_HTTP_EXIT_CHILD", "1");
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=HttpExitChild.*"});
    ASSERT_TRUE(child.waitForFinished(60'000)) << qPrintable(child.errorString());
    const QByteArray output = child.readAll();
    ASSERT_EQ(child.exitStatus(), QProcess::NormalExit) << output.constData();
    EXPECT_EQ(child.exitCode(), 0) << output.constData();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();
}
