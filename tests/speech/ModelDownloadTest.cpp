#include "speech/EngineFixture.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QTcpServer>

#include <csignal>
#include <sys/resource.h>

namespace tolvan {
namespace {

using test::await;
using test::folderEntries;
using test::ModelServer;
using Kind = SpeechEngineError::Kind;

QByteArray body()
{
    QByteArray bytes(300 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 131) ^ (i >> 7));
    return bytes;
}

// Every file under the download base, relative to it.
QStringList everythingUnderBase()
{
    QStringList files;
    QDirIterator it(SpeechModel::downloadBase(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next().mid(SpeechModel::downloadBase().size() + 1);
    files.sort();
    return files;
}

TEST(ModelDownload, StreamsVerifiesAndPutsTheModelInPlace)
{
    ModelServer server;
    const QByteArray bytes = body();
    // Through two redirects and without a length, as a file store answers.
    server.route("/first", {302, {}, true, server.url("/second").toEncoded()});
    server.route("/second", {302, {}, true, server.url("/file").toEncoded()});
    server.route("/file", {200, bytes, false});
    SpeechModel model = test::modelOf(bytes, server, QStringLiteral("download-ok"));
    model.url = server.url("/first");

    WhisperEngine engine(model);
    std::vector<double> progress;
    const auto result = await(engine.download([&](double fraction) { progress.push_back(fraction); }));
    ASSERT_TRUE(result) << result.error().detail.toStdString();
    EXPECT_EQ(server.requests(), (QList<QByteArray>{"/first", "/second", "/file"}));

    QFile file(model.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), bytes);
    EXPECT_EQ(folderEntries(model), (QStringList{"ggml-tiny.bin", "ggml-tiny.bin.verified"}));
    EXPECT_EQ(QFile::permissions(model.filePath()) & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.back(), 1.0);
    EXPECT_EQ(model.folder(), SpeechModel::downloadBase() + "/models/tests/tiny/download-ok");
}

TEST(ModelDownload, AnyFailureLeavesNeitherModelNorPart)
{
    const QByteArray bytes = body();
    const struct {
        const char* name;
        ModelServer::Route route;
        Kind expected;
        bool wrongHash = false;
    } cases[] = {
        {"not found", {404, "no such model"}, Kind::httpStatus},
        {"server error", {500, "broken"}, Kind::httpStatus},
        {"bad hash", {200, bytes}, Kind::hashMismatch, true},
        {"short body, announced length", {200, bytes, true, {}, 1000}, Kind::network},
        {"cut body, no length", {200, bytes, false, {}, 1000}, Kind::incomplete},
        {"longer body", {200, bytes + "tail"}, Kind::incomplete},
        {"stall", {200, bytes, true, {}, -1, 5000}, Kind::network},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModelServer server;
        SpeechModel model = test::modelOf(bytes, server, QStringLiteral("download-fail"));
        if (c.wrongHash)
            model.sha1 = QByteArray(40, 'a');
        server.route(model.url.path().toLatin1(), c.route);
        WhisperEngine engine(model);
        engine.setStallTimeout(500);
        const auto result = await(engine.download());
        ASSERT_FALSE(result);
        // A cut body with an announced length is the connection's failure or
        // a short body; both are failures of the download.
        if (c.expected == Kind::network && QByteArray(c.name).startsWith("short"))
            EXPECT_TRUE(result.error().kind == Kind::network || result.error().kind == Kind::incomplete);
        else
            EXPECT_EQ(result.error().kind, c.expected) << result.error().detail.toStdString();
        EXPECT_TRUE(folderEntries(model).isEmpty()) << folderEntries(model).join(' ').toStdString();
    }
}

// Each failure comes with the sentence the user sees: why, not only that.
TEST(ModelDownload, AFailureSaysWhy)
{
    const QByteArray bytes = body();
    // A port that was just free: nothing listens there.
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    const struct {
        const char* name;
        std::function<void(SpeechModel&, ModelServer&)> set;
        Kind expected;
        const char* sentence;
    } cases[] = {
        {"nobody listens",
         [&](SpeechModel& model, ModelServer&) {
             model.url = QUrl(QStringLiteral("http://127.0.0.1:%1/model.bin").arg(closedPort));
         },
         Kind::unreachable, "The download server could not be reached. Check the internet connection."},
        {"file refused",
         [](SpeechModel& model, ModelServer& server) { server.route(model.url.path().toLatin1(), {403, "no"}); },
         Kind::httpStatus, "The server refused the file (HTTP 403)."},
        // Far more than any disk holds: refused before a byte is asked for.
        {"no room",
         [&](SpeechModel& model, ModelServer& server) {
             model.size = qint64(1) << 60;
             server.route(model.url.path().toLatin1(), {200, bytes});
         },
         Kind::diskFull, "The disk is full: the speech model does not fit."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModelServer server;
        SpeechModel model = test::modelOf(bytes, server, QStringLiteral("download-why"));
        c.set(model, server);
        WhisperEngine engine(model);
        const auto result = await(engine.download());
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, c.expected) << result.error().detail.toStdString();
        EXPECT_EQ(result.error().message(), QString::fromUtf8(c.sentence));
        if (c.expected == Kind::diskFull) {
            EXPECT_TRUE(server.requests().isEmpty());
        }
        EXPECT_TRUE(folderEntries(model).isEmpty());
    }
}

TEST(ModelDownload, TooManyRedirectsFail)
{
    ModelServer server;
    const QByteArray bytes = body();
    for (int i = 0; i < 7; ++i)
        server.route("/hop" + QByteArray::number(i),
                     {302, {}, true, server.url(QStringLiteral("/hop%1").arg(i + 1)).toEncoded()});
    server.route("/hop7", {200, bytes});
    SpeechModel model = test::modelOf(bytes, server, QStringLiteral("download-hops"));
    model.url = server.url("/hop0");
    WhisperEngine engine(model);
    const auto result = await(engine.download());
    ASSERT_FALSE(result);
    EXPECT_LE(server.requests().size(), 6);
    EXPECT_TRUE(folderEntries(model).isEmpty());
}

TEST(ModelDownload, AFullDiskLeavesNothing)
{
    ModelServer server;
    const QByteArray bytes = body();
    SpeechModel model = test::modelOf(bytes, server, QStringLiteral("download-full"));
    server.route(model.url.path().toLatin1(), {200, bytes});
    WhisperEngine engine(model);

    // Files of this process may not grow past 64 KiB: a write beyond fails
    // as it would on a full disk.
    rlimit previous{};
    getrlimit(RLIMIT_FSIZE, &previous);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    small.rlim_cur = 64 * 1024;
    setrlimit(RLIMIT_FSIZE, &small);
    const auto result = await(engine.download());
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, oldHandler);

    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, Kind::disk);
    EXPECT_TRUE(folderEntries(model).isEmpty());
}

TEST(ModelDownload, NamesThatLeadOutOfTheModelFolderAreRefused)
{
    ModelServer server;
    const QByteArray bytes = body();
    const QStringList before = everythingUnderBase();
    for (const QString& bad : {QStringLiteral("../escape.bin"), QStringLiteral(".."), QStringLiteral("a/b"),
                               QStringLiteral(""), QStringLiteral(".hidden")}) {
        SCOPED_TRACE(bad.toStdString());
        SpeechModel model = test::modelOf(bytes, server, QStringLiteral("download-names"));
        model.file = bad;
        server.route(model.url.path().toLatin1(), {200, bytes});
        WhisperEngine engine(model);
        const auto result = await(engine.download());
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, Kind::badModel);
        SpeechModel badVariant = test::modelOf(bytes, server, bad);
        EXPECT_FALSE(badVariant.isSound());
    }
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(everythingUnderBase(), before);
}

TEST(ModelDownload, OneAtATime)
{
    ModelServer server;
    const QByteArray bytes = body();
    SpeechModel model = test::modelOf(bytes, server, QStringLiteral("download-busy"));
    server.route(model.url.path().toLatin1(), {200, bytes});
    WhisperEngine engine(model);
    auto first = engine.download();
    const auto second = await(engine.download());
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().kind, Kind::busy);
    EXPECT_TRUE(await(first));
}

} // namespace
} // namespace tolvan
