#include "app/SingleInstance.h"

#include "support/LogCapture.h"
#include "support/ScopedEnv.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QtConcurrent>

#include <sys/wait.h>
#include <unistd.h>

using tolvan::SingleInstance;
using tolvan::test::ScopedEnv;
using tolvan::test::waitUntil;

namespace {

struct Received {
    QByteArray folder;
    QList<QByteArray> args;
};

// A private runtime folder per test, and the running copy listening in it.
class SingleInstanceTest : public ::testing::Test {
protected:
    QTemporaryDir runtime{QDir::tempPath() + "/rt-XXXXXX"};
    ScopedEnv env{"XDG_RUNTIME_DIR", runtime.path().toUtf8()};
    std::unique_ptr<SingleInstance> first;
    QList<Received> received;

    void startFirst()
    {
        first = std::make_unique<SingleInstance>();
        ASSERT_TRUE(first->tryLock());
        ASSERT_TRUE(first->listen());
        QObject::connect(first.get(), &SingleInstance::received,
                         [this](const QByteArray& f, const QList<QByteArray>& a) { received.append({f, a}); });
    }

    // A later launch, on a thread of its own: its send() blocks while this
    // thread runs the running copy's event loop.
    bool sendFromLaterLaunch(const QByteArray& folder, const QList<QByteArray>& args)
    {
        QFuture<bool> sent = QtConcurrent::run([=] { return SingleInstance::send(folder, args, 3000); });
        waitUntil([&] { return sent.isFinished(); }, 5000);
        return sent.result();
    }

    // Raw bytes from a client that is not a launch of ours.
    void sendRaw(const QByteArray& bytes, bool stayOpen = false)
    {
        auto* socket = new QLocalSocket;
        socket->connectToServer(SingleInstance::socketPath());
        ASSERT_TRUE(socket->waitForConnected(1000));
        socket->write(bytes);
        socket->flush();
        if (!stayOpen)
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    }
};

} // namespace

TEST_F(SingleInstanceTest, ALaterLaunchHandsOnItsFolderAndArgumentsRawAndInOrder)
{
    startFirst();
    EXPECT_EQ(QFileInfo(SingleInstance::socketPath()).absolutePath(), runtime.path());
    // The socket is the user's own.
    EXPECT_EQ(QFileInfo(SingleInstance::socketPath()).permissions() & (QFile::ReadOther | QFile::WriteOther), 0);

    SingleInstance second;
    EXPECT_FALSE(second.tryLock());

    const QList<QByteArray> args{"tolvan:abc", "caf\xe9\xff.tolvanfeedback", ""};
    EXPECT_TRUE(sendFromLaterLaunch("/home/\xfc", args));
    EXPECT_TRUE(sendFromLaterLaunch("/tmp", {}));
    ASSERT_TRUE(waitUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received[0].folder, "/home/\xfc");
    EXPECT_EQ(received[0].args, args);
    EXPECT_EQ(received[1].folder, "/tmp");
    EXPECT_TRUE(received[1].args.isEmpty());
}

TEST_F(SingleInstanceTest, BadMessagesAreDroppedAndLoggedWhileGoodOnesStillArrive)
{
    startFirst();
    const tolvan::test::LogCapture log;
    sendRaw("GET / HTTP/1.1\r\n\r\n");
    QByteArray huge = SingleInstance::encode("/", {QByteArray(SingleInstance::maxMessage, 'x')});
    sendRaw(huge);
    QByteArray broken = SingleInstance::encode("/", {"a"});
    broken[10] = char(0xff); // the CBOR map is no longer one
    sendRaw(broken);
    sendRaw(SingleInstance::encode("/", {}).left(6), true); // starts, then stays silent

    // Meanwhile the loop keeps running: a good launch is served at once.
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(sendFromLaterLaunch("/ok", {"x"}));
    EXPECT_LT(timer.elapsed(), SingleInstance::clientTimeoutMs);

    ASSERT_TRUE(waitUntil([&] { return log.entries().size() >= 4; }, SingleInstance::clientTimeoutMs + 3000));
    EXPECT_EQ(log.entries(), (QStringList{"ERROR app: single instance: dropped a message: not a launch message",
                                          QString("ERROR app: single instance: dropped a message: %1 bytes is too long")
                                              .arg(huge.size() - 8),
                                          "ERROR app: single instance: dropped a message: unreadable",
                                          "ERROR app: single instance: dropped a message: timed out"}));
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0].folder, "/ok");
}

TEST_F(SingleInstanceTest, ACrashedCopyBlocksNothing)
{
    // A copy that died holding the lock and leaving its socket file behind.
    const pid_t child = ::fork();
    if (child == 0) {
        SingleInstance crashed;
        ::_exit(crashed.tryLock() && crashed.listen() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    ASSERT_TRUE(QFileInfo::exists(SingleInstance::lockPath()));
    ASSERT_TRUE(QFileInfo::exists(SingleInstance::socketPath()));

    // A later launch finds nobody to answer and gives up in its time.
    EXPECT_FALSE(SingleInstance::send("/", {}, 300));
    startFirst();
    EXPECT_TRUE(sendFromLaterLaunch("/", {"a"}));
}

TEST_F(SingleInstanceTest, AnOverlongRuntimeFolderFallsBackToAPrivateOne)
{
    const QString deep = runtime.path() + "/" + QString(120, 'd');
    ASSERT_TRUE(QDir().mkpath(deep));
    const ScopedEnv longEnv("XDG_RUNTIME_DIR", deep.toUtf8());
    const QString folder = SingleInstance::folder();
    EXPECT_NE(folder, deep);
    EXPECT_TRUE(folder.endsWith(QString("/tolvan-%1").arg(::getuid())));
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther), 0);
    startFirst();
    EXPECT_TRUE(sendFromLaterLaunch("/", {"a"}));
    first.reset();
    QFile::remove(folder + "/tolvan.lock");
}
