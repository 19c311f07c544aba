#include "app/OpenRouter.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

using tolvan::OpenRouter;

namespace {

// Records what the router handed on, in order, as "invite <text>" and
// "package <path>".
struct Recorder {
    OpenRouter router;
    QStringList calls;
    Recorder()
    {
        router.acceptInvite = [this](const QString& text) { calls << "invite " + text; };
        router.receivePackage = [this](const QString& path) { calls << "package " + path; };
    }
};

} // namespace

TEST(OpenRouterTest, RoutesEachItemByItsKindInOrder)
{
    Recorder recorder;
    recorder.router.open({
        QUrl("https://tolvan.app/i/abc"),
        QUrl::fromLocalFile("/tmp/edits.tolvanfeedback"),
        QUrl("tolvan://invite?t=AbC-_1"),
        QUrl::fromLocalFile("/tmp/A.TOLVANFEEDBACK"),
        QUrl::fromLocalFile("/tmp/edits.tolvanfeedback.zip"),
        QUrl::fromLocalFile("/tmp/tolvanfeedback"),
        QUrl::fromLocalFile("/tmp/dir.tolvanfeedback/x"),
        QUrl("http://host/x.tolvanfeedback"),
        QUrl("tolvan:AbC"),
        QUrl::fromLocalFile("/tmp/b.tolvanfeedback"),
    });
    EXPECT_EQ(recorder.calls, (QStringList{
                                  "package /tmp/edits.tolvanfeedback",
                                  "invite tolvan://invite?t=AbC-_1",
                                  "invite tolvan:AbC",
                                  "package /tmp/b.tolvanfeedback",
                              }));
}

TEST(OpenRouterTest, WithoutTheReviewWorkflowRoutedItemsAreLoggedAndOthersAreNot)
{
    const tolvan::test::LogCapture log;
    OpenRouter().open({QUrl("tolvan:AbC"), QUrl::fromLocalFile("/tmp/p.tolvanfeedback"),
                       QUrl("https://example.com"), QUrl::fromLocalFile("/tmp/a.txt")});
    EXPECT_EQ(log.entries(), (QStringList{"INFO app: open: invite link not handled yet",
                                          "INFO app: open: edits package not handled yet: /tmp/p.tolvanfeedback"}));
}

TEST(OpenRouterTest, ArgumentsBecomeUrls)
{
    const QList<QUrl> urls = OpenRouter::urlsFromArguments(
        {"tolvan://invite?t=x%2By", "file:///tmp/a%20b.tolvanfeedback", "rel/../p.tolvanfeedback", "./q",
         "/abs//dir/./r.tolvanfeedback", "", "https://example.com/x"},
        "/home/me/work");
    ASSERT_EQ(urls.size(), 6);
    EXPECT_EQ(urls[0].toString(QUrl::FullyEncoded), "tolvan://invite?t=x%2By");
    EXPECT_EQ(urls[1].toLocalFile(), "/tmp/a b.tolvanfeedback");
    EXPECT_EQ(urls[2].toLocalFile(), "/home/me/work/p.tolvanfeedback");
    EXPECT_EQ(urls[3].toLocalFile(), "/home/me/work/q");
    EXPECT_EQ(urls[4].toLocalFile(), "/abs/dir/r.tolvanfeedback");
    EXPECT_EQ(OpenRouter::kind(urls[5]), OpenRouter::Kind::none);
    EXPECT_EQ(OpenRouter::kind(urls[2]), OpenRouter::Kind::package);
}

TEST(OpenRouterTest, NamesThatAreNotUtf8KeepTheirBytes)
{
    const QByteArray name = "caf\xe9 \xff.tolvanfeedback";
    const QList<QUrl> urls = OpenRouter::urlsFromArguments({name}, "/tmp/d\xfc");
    ASSERT_EQ(urls.size(), 1);
    EXPECT_TRUE(urls[0].isLocalFile());
    EXPECT_EQ(QByteArray::fromPercentEncoding(urls[0].path(QUrl::FullyEncoded).toLatin1()), "/tmp/d\xfc/" + name);
    EXPECT_EQ(OpenRouter::kind(urls[0]), OpenRouter::Kind::package);
}
