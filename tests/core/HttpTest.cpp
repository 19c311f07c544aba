#include "core/Http.h"
#include "support/LoopbackServer.h"
#include "support/WaitUntil.h"


#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <memory>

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
