#include "app/SingleInstance.h"

#include "support/LogCapture.h"
#include "support/QtPrinters.h"
#include "support/ScopedEnv.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QtConcurrent>

#include <optional>

#include <sys/stat.h>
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

// Someone else's user id: the tests run as root, which may hand a folder to
// any user.
constexpr uid_t otherUser = 4242;

// What another user would leave in a folder of theirs for Tolvan to find: a
// lock that looks held and a socket that listens for launch messages.
struct Planted {
    explicit Planted(const QString& folder)
        : lock(folder + "/tolvan.lock")
    {
        lock.setStaleLockTime(0);
        held = lock.tryLock(0);
        QLocalServer::removeServer(folder + "/tolvan.sock");
        listening = server.listen(folder + "/tolvan.sock");
        QObject::connect(&server, &QLocalServer::newConnection, [this] { ++connections; });
    }
    QLockFile lock;
    QLocalServer server;
    bool held = false;
    bool listening = false;
    int connections = 0;
};

bool isPrivateFolder(const QString& path)
{
    struct stat info{};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode)
           && info.st_uid == ::getuid() && (info.st_mode & 0777) == 0700;
}

QString uidName(const QString& temp, int n = 0)
{
    return temp + QString("/tolvan-%1").arg(::getuid()) + (n == 0 ? QString() : QString("-%1").arg(n));
}

bool makeFolder(const QString& path, mode_t mode, uid_t owner)
{
    const QByteArray native = QFile::encodeName(path);
    return ::mkdir(native.constData(), mode) == 0 && ::chmod(native.constData(), mode) == 0
           && ::chown(native.constData(), owner, owner) == 0;
}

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

    // A later launch from "/".
    bool sendFromLaterLaunch(const QList<QByteArray>& args) { return sendFromLaterLaunch("/", args); }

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
    const QTemporaryDir temp;
    const ScopedEnv tmpdir("TMPDIR", temp.path().toUtf8());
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

// A name in a shared temporary folder, or a runtime folder, that someone
// else can reach is never used: not for the lock, not for the socket, not to
// send a later launch's arguments to. The next name in that temporary folder
// serves instead.
TEST_F(SingleInstanceTest, AFolderThatIsNotPrivatelyOursIsPassedOverForTheNextName)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give a folder to another user";
    enum class Plant { otherUsersFolder, linkToOurFolder, ourFolderOpenToOthers, otherUsersRuntimeFolder };
    for (const Plant plant : {Plant::otherUsersFolder, Plant::linkToOurFolder, Plant::ourFolderOpenToOthers,
                              Plant::otherUsersRuntimeFolder}) {
        SCOPED_TRACE(int(plant));
        const QTemporaryDir temp;
        const ScopedEnv tmpdir("TMPDIR", temp.path().toUtf8());
        const QString runtimeFolder = temp.path() + "/run";
        QString plantedFolder = uidName(temp.path());
        QString expected = uidName(temp.path(), 1);
        switch (plant) {
        case Plant::otherUsersFolder:
            ASSERT_TRUE(makeFolder(plantedFolder, 0700, otherUser));
            break;
        case Plant::linkToOurFolder:
            ASSERT_TRUE(makeFolder(temp.path() + "/elsewhere", 0700, ::getuid()));
            ASSERT_TRUE(QFile::link(temp.path() + "/elsewhere", plantedFolder));
            plantedFolder = temp.path() + "/elsewhere";
            break;
        case Plant::ourFolderOpenToOthers:
            ASSERT_TRUE(makeFolder(plantedFolder, 0777, ::getuid()));
            break;
        case Plant::otherUsersRuntimeFolder:
            ASSERT_TRUE(makeFolder(runtimeFolder, 0700, otherUser));
            plantedFolder = runtimeFolder;
            expected = uidName(temp.path());
            break;
        }
        const ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", plant == Plant::otherUsersRuntimeFolder
                                                          ? std::optional(runtimeFolder.toUtf8())
                                                          : std::nullopt);
        Planted planted(plantedFolder);
        ASSERT_TRUE(planted.held);
        ASSERT_TRUE(planted.listening);

        EXPECT_EQ(SingleInstance::folder(), expected);
        EXPECT_TRUE(isPrivateFolder(expected));
        startFirst();
        EXPECT_TRUE(sendFromLaterLaunch("/w", {"tolvan:invite-with-token"}));
        ASSERT_TRUE(waitUntil([&] { return received.size() == 1; }));
        EXPECT_EQ(received[0].args, QList<QByteArray>{"tolvan:invite-with-token"});
        EXPECT_EQ(planted.connections, 0);
        // What was planted stays as it was.
        EXPECT_TRUE(QFileInfo::exists(plantedFolder + "/tolvan.sock"));
        EXPECT_TRUE(QFileInfo::exists(plantedFolder + "/tolvan.lock"));
        first.reset();
        received.clear();
    }
}

// The other user's folder in the real /tmp, where every launch without a
// runtime folder looks. The checks run in a copy of this test program that
// has a /tmp of its own (a private mount namespace), so the machine's /tmp
// is never touched.
TEST_F(SingleInstanceTest, AFolderAnotherUserMadeInTmpIsNeverUsed)
{
    if (!qEnvironmentVariableIsSet("TOLVAN_TEST_PRIVATE_TMP")) {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root for a /tmp of its own and to give folders to another user";
        QProcess probe;
        probe.start("unshare", {"--mount", "--propagation", "private", "sh", "-c", "mount -t tmpfs tmpfs /tmp"});
        if (!probe.waitForFinished(10000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
            GTEST_SKIP() << "no private mount namespace here (unshare --mount): "
                         << probe.readAllStandardError().toStdString();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TOLVAN_TEST_PRIVATE_TMP", "1");
        env.remove("TMPDIR");
        env.remove("XDG_RUNTIME_DIR");
        QProcess inner;
        inner.setProcessEnvironment(env);
        inner.setProcessChannelMode(QProcess::MergedChannels);
        inner.start("unshare", {"--mount", "--propagation", "private", "sh", "-c",
                                // The program is opened before the new /tmp hides
                                // it: the build folder may well lie under /tmp.
                                "exec 3<\"$0\" && mount -t tmpfs tmpfs /tmp && "
                                "exec /proc/self/fd/3 --gtest_filter=\"$1\"",
                                QCoreApplication::applicationFilePath(),
                                QString("%1.%2").arg(info->test_suite_name(), info->name())});
        ASSERT_TRUE(inner.waitForFinished(60000));
        const QByteArray output = inner.readAll();
        EXPECT_EQ(inner.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
        return;
    }

    // Inside: a /tmp that holds nothing but this program's home and the
    // fixture's runtime folder.
    const QStringList inTmp = QDir("/tmp").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    ASSERT_TRUE(inTmp.size() == 2 && inTmp.filter(QRegularExpression("^(tolvan-test|rt)-")).size() == 2)
        << inTmp.join(' ').toStdString();
    const ScopedEnv noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    const ScopedEnv noTmpdir("TMPDIR", std::nullopt);

    // Another user made every name first: no hand-off, yet Tolvan runs, and
    // no launch talks to their socket.
    for (int n = 0; n < 8; ++n)
        ASSERT_TRUE(makeFolder(uidName("/tmp", n), 0777, otherUser));
    Planted planted(uidName("/tmp"));
    ASSERT_TRUE(planted.held && planted.listening);
    {
        EXPECT_EQ(SingleInstance::folder(), QString());
        const tolvan::test::LogCapture log;
        SingleInstance alone;
        EXPECT_TRUE(alone.tryLock());
        EXPECT_FALSE(alone.listen());
        EXPECT_FALSE(sendFromLaterLaunch({"tolvan:invite-with-token"}));
        EXPECT_EQ(log.entries().filter("single instance: no private folder for the lock and socket").size(), 1);
    }

    // Only "tolvan-<uid>" is theirs: the first free name serves both launches.
    for (int n = 1; n < 8; ++n)
        ASSERT_TRUE(QDir().rmdir(uidName("/tmp", n)));
    EXPECT_EQ(SingleInstance::folder(), uidName("/tmp", 1));
    startFirst();
    EXPECT_TRUE(sendFromLaterLaunch({"tolvan:invite-with-token"}));
    ASSERT_TRUE(waitUntil([&] { return received.size() == 1; }));
    EXPECT_EQ(planted.connections, 0);
    EXPECT_TRUE(isPrivateFolder(uidName("/tmp", 1)));
}

// The running copy's main thread is held (a slow step of its own, a loaded
// machine) for longer than a later launch waits: the launch still gets its
// answer in time, and the main thread acts on the message once it is free.
TEST_F(SingleInstanceTest, ALaunchWhileTheCopyIsBusyIsAnsweredAndTakenOnceItIsFree)
{
    startFirst();
    constexpr int waits = 1500;
    QFuture<bool> sent = QtConcurrent::run([] { return SingleInstance::send("/busy", {"x"}, waits); });
    // No event loop on this thread meanwhile.
    QThread::msleep(waits + 1000);
    ASSERT_TRUE(sent.isFinished());
    EXPECT_TRUE(sent.result());
    EXPECT_TRUE(received.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return received.size() == 1; }));
    EXPECT_EQ(received[0].folder, "/busy");
    EXPECT_EQ(received[0].args, QList<QByteArray>{"x"});
}
