// The built program on a real desktop: one copy per user, a later launch
// handing on its arguments, quitting on signals, and a crashed copy that
// blocks nothing.
#include "support/ProcessEnvironment.h"
#include "support/TestEnvironment.h"
#include "support/TolvanProgram.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

using tolvan::test::waitUntil;

namespace {

// A home and runtime folder of their own for the copies a test starts.
class SingleInstanceDesktopTest : public ::testing::Test {
protected:
    // Home and runtime folder both live under one temporary root, so the copies' settings, log,
    // lock and socket are removed together.
    QTemporaryDir root{QDir::tempPath() + "/tolvan-si-XXXXXX"};
    QString home = root.path() + "/home";
    QString logPath = home + "/.local/state/Tolvan/tolvan.log";
    // Owned by the fixture: TearDown kills any copy still running, waits up to 3 seconds, and
    // deletes each one.
    QList<QProcess*> started;

    void SetUp() override
    {
        if (!tolvan::test::inDesktopSession())
            GTEST_SKIP() << "runs inside tests/support/desktop-session";
        ASSERT_TRUE(QFile::exists(tolvan::test::tolvanProgram())) << qPrintable(tolvan::test::tolvanProgram());
        QDir().mkpath(home);
        QDir().mkpath(root.path() + "/runtime");
        // Owner-only permissions (0700) on the runtime folder; SingleInstanceTest shows that a
        // folder others can reach is passed over for the lock and socket.
        QFile::setPermissions(root.path() + "/runtime",
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    void TearDown() override
    {
        for (QProcess* process : started) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(3000);
            }
            delete process;
        }
    }

    QProcessEnvironment environment() const
    {
        return tolvan::test::privateHomeEnvironment(home, root.path() + "/runtime");
    }

    // An empty env means the fixture's private environment, and an empty folder means home.
    // Standard output is discarded and standard error is passed through. EXPECT is used rather
    // than ASSERT because the helper returns a value.
    QProcess* start(const QStringList& args = {}, const QString& folder = {},
                    const QProcessEnvironment& env = QProcessEnvironment())
    {
        auto* process = new QProcess;
        started.append(process);
        process->setProcessEnvironment(env.isEmpty() ? environment() : env);
        process->setWorkingDirectory(folder.isEmpty() ? home : folder);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->setStandardOutputFile(QProcess::nullDevice());
        process->start(tolvan::test::tolvanProgram(), args);
        EXPECT_TRUE(process->waitForStarted(5000));
        return process;
    }

    // An empty list while the log does not exist yet, so waits keep polling instead of failing.
    QStringList logLines() const
    {
        QFile file(logPath);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    // The number of lines containing part, with case kept, so "TOLVANFEEDBACK" does not match the
    // lowercase extension.
    int count(const QString& part) const { return logLines().filter(part).size(); }

    // Started and ready for a later launch: the launch sequence ran.
    bool running(int launches = 1)
    {
        // The "=== Tolvan " line is written once per copy that started, and all copies append to
        // one log, so launches is a running total. The socket file means a later launch can reach
        // the copy.
        return waitUntil([&] { return count("=== Tolvan ") >= launches; }, 10000)
            && waitUntil([&] { return QFile::exists(root.path() + "/runtime/tolvan.sock"); }, 5000);
    }
};

} // namespace

TEST_F(SingleInstanceDesktopTest, ALaterLaunchHandsOnItsArgumentsAndEndsWithStatus0)
{
    QProcess* first = start();
    ASSERT_TRUE(running());

    QTemporaryDir elsewhere(QDir::tempPath() + "/tolvan-cwd-XXXXXX");
    // An invite link, a relative package path with "..", and a name whose extension is in upper
    // case.
    QProcess* second = start({"tolvan://invite?t=abc", "sub/../edits.tolvanfeedback", "A.TOLVANFEEDBACK"},
                             elsewhere.path());
    ASSERT_TRUE(second->waitForFinished(5000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);

    QProcess* third = start(); // no arguments: a reopen
    ASSERT_TRUE(third->waitForFinished(5000));
    EXPECT_EQ(third->exitCode(), 0);

    // The package file does not exist: the edits actions say so.
    ASSERT_TRUE(waitUntil([&] { return count("inbox: package file not read") > 0; }));
    EXPECT_EQ(count("INFO] app: open: invite link"), 1);
    // The relative path is resolved against the later launch's own folder, with sub/.. removed:
    // elsewhere/edits.tolvanfeedback.
    EXPECT_EQ(count("inbox: package file not read: " + elsewhere.path() + "/edits.tolvanfeedback"), 1);
    // No log line names the upper-case file.
    EXPECT_EQ(count("TOLVANFEEDBACK"), 0);
    EXPECT_EQ(count("=== Tolvan "), 1) << "only the first copy started";
    EXPECT_EQ(first->state(), QProcess::Running);
}

// The running copy's main thread held for longer than a later launch waits
// for its answer (a slow step, a loaded machine): the launch is still
// answered at once and ends well, and the copy acts on it once it is free.
TEST_F(SingleInstanceDesktopTest, ALaterLaunchIsAnsweredWhileTheCopysMainThreadIsHeld)
{
    const QString hold = root.path() + "/hold";
    QProcessEnvironment held = environment();
    // The preloaded library and the file named in TOLVAN_HOLD_MAIN_THREAD let the test hold the
    // copy's main thread while that file exists.
    held.insert("LD_PRELOAD", QStringLiteral(TOLVAN_HOLD_MAIN_THREAD_LIBRARY));
    held.insert("TOLVAN_HOLD_MAIN_THREAD", hold);
    QProcess* first = start({}, {}, held);
    ASSERT_TRUE(running());
    // "trigger: listening:" comes after the launch line, so the copy is past its start-up when the
    // hold begins.
    ASSERT_TRUE(waitUntil([&] { return count("trigger: listening:") > 0; }));

    QFile holding(hold);
    ASSERT_TRUE(holding.open(QIODevice::WriteOnly));
    holding.close();
    // The main thread comes to its next poll and stays there.
    waitUntil([] { return false; }, 300);
    QElapsedTimer answered;
    answered.start();
    QProcess* later = start({"--taskbar-action=edits"});
    ASSERT_TRUE(later->waitForFinished(15'000));
    EXPECT_EQ(later->exitCode(), 0) << "the later launch gave up on the running copy";
    // Answered within 5 seconds, yet nothing is logged for the action while the thread is held.
    EXPECT_LT(answered.elapsed(), 5000);
    EXPECT_EQ(count("taskbar menu: edits"), 0) << "the main thread was not held";

    ASSERT_TRUE(QFile::remove(hold));
    // Once the hold file is gone, the held message is acted on exactly once.
    EXPECT_TRUE(waitUntil([&] { return count("taskbar menu: edits") == 1; }, 10'000));
    EXPECT_EQ(first->state(), QProcess::Running);
}

TEST_F(SingleInstanceDesktopTest, TheFirstCopyOpensItsOwnArgumentsAfterLaunching)
{
    start({"tolvan:xyz"});
    ASSERT_TRUE(running());
    ASSERT_TRUE(waitUntil([&] { return count("open: invite link") == 1; }));
    const QStringList lines = logLines();
    // value(0) gives an empty string when nothing matched, and indexOf then returns -1.
    const qsizetype report = lines.indexOf(lines.filter("=== Tolvan ").value(0));
    const qsizetype opened = lines.indexOf(lines.filter("open: invite link").value(0));
    EXPECT_LT(report, opened);
}

TEST_F(SingleInstanceDesktopTest, QuitSignalsEndWithStatus0AndQuitAsTheLastLine)
{
    int launches = 0;
    // Each signal goes to a fresh copy in the same home. The log keeps growing, so the expected
    // counts grow with launches.
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        QProcess* copy = start();
        ASSERT_TRUE(running(++launches)) << signal;
        ASSERT_TRUE(waitUntil([&] { return count("trigger: listening:") >= launches; })) << signal;
        ::kill(pid_t(copy->processId()), signal);
        ASSERT_TRUE(copy->waitForFinished(5000)) << signal;
        EXPECT_EQ(copy->exitStatus(), QProcess::NormalExit) << signal;
        EXPECT_EQ(copy->exitCode(), 0) << signal;
        // "app: quit" must be the very last line the copy wrote, and must appear once per copy so
        // far.
        EXPECT_TRUE(logLines().constLast().endsWith("[INFO] app: quit")) << signal << qPrintable(logLines().constLast());
        EXPECT_EQ(count("app: quit"), launches) << "quit runs once";
    }
}

TEST_F(SingleInstanceDesktopTest, ACrashedCopyNeverBlocksTheNextStart)
{
    QProcess* crashed = start();
    ASSERT_TRUE(running());
    // SIGKILL gives the copy no chance to clean up, so the lock file and socket stay behind, as
    // the next check confirms.
    crashed->kill(); // SIGKILL: lock file and socket stay behind
    ASSERT_TRUE(crashed->waitForFinished(3000));
    ASSERT_TRUE(QFile::exists(root.path() + "/runtime/tolvan.sock"));

    QProcess* next = start();
    // The next copy starts despite those leftovers; the later launch then hands its link to this
    // copy.
    ASSERT_TRUE(waitUntil([&] { return count("=== Tolvan ") == 2; }, 10000));
    EXPECT_EQ(next->state(), QProcess::Running);

    QProcess* later = start({"tolvan:after"});
    ASSERT_TRUE(later->waitForFinished(5000));
    EXPECT_EQ(later->exitCode(), 0);
    EXPECT_TRUE(waitUntil([&] { return count("open: invite link") == 1; }));
}

// A runtime folder that another user made, with a lock that looks held and
// a socket that answers like a running copy: Tolvan neither stays out nor
// hands anything to it, and the copies find each other in a private folder.
TEST_F(SingleInstanceDesktopTest, AFolderAnotherUserOwnsNeitherBlocksTheStartNorHearsALaterLaunch)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give a folder to another user";
    const QString theirs = root.path() + "/theirs";
    ASSERT_TRUE(QDir().mkdir(theirs));
    // The folder is given to user id 4242, standing for another user.
    ASSERT_EQ(::chown(QFile::encodeName(theirs).constData(), 4242, 4242), 0);
    QLockFile lock(theirs + "/tolvan.lock");
    // A stale time of 0 and a try of 0 ms: the lock is held by this test process for the whole
    // test.
    lock.setStaleLockTime(0);
    ASSERT_TRUE(lock.tryLock(0));
    QLocalServer listener;
    ASSERT_TRUE(listener.listen(theirs + "/tolvan.sock"));
    QByteArray heard;
    // Records every byte a launch sends and answers "ok", as a running copy would.
    QObject::connect(&listener, &QLocalServer::newConnection, [&] {
        while (QLocalSocket* socket = listener.nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::readyRead, [&heard, socket] {
                heard += socket->readAll();
                socket->write("ok");
            });
        }
    });

    QProcessEnvironment env = environment();
    env.insert("XDG_RUNTIME_DIR", theirs);
    // With TMPDIR set to the root, the private folder the copies fall back to lies inside the
    // root: root/tolvan-<uid>.
    env.insert("TMPDIR", root.path());
    const auto startWith = [&](const QStringList& args) {
        auto* process = new QProcess;
        started.append(process);
        process->setProcessEnvironment(env);
        process->setWorkingDirectory(home);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->setStandardOutputFile(QProcess::nullDevice());
        process->start(tolvan::test::tolvanProgram(), args);
        EXPECT_TRUE(process->waitForStarted(5000));
        return process;
    };

    QProcess* first = startWith({});
    ASSERT_TRUE(waitUntil([&] { return count("=== Tolvan ") == 1; }, 10000));
    const QString ours = root.path() + QString("/tolvan-%1").arg(::getuid());
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(ours + "/tolvan.sock"); }));
    QProcess* later = startWith({"tolvan:invite-with-token"});
    ASSERT_TRUE(later->waitForFinished(5000));
    EXPECT_EQ(later->exitCode(), 0);
    EXPECT_TRUE(waitUntil([&] { return count("open: invite link") == 1; }));
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_EQ(count("=== Tolvan "), 1);
    // Waits 200 ms so that bytes still on their way would reach heard before the check.
    waitUntil([] { return false; }, 200);
    EXPECT_TRUE(heard.isEmpty()) << heard.toStdString();
}
