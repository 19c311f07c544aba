#include "app/Relaunch.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs the waiter for `pid` with a program that writes the time it started,
// in ms since `clock` started; returns the shell process.
QProcess* startWaiter(qint64 pid, const QString& marker)
{
    auto* shell = new QProcess;
    shell->start("/bin/sh", {"-c", tolvan::Relaunch::waiterScript(pid), "/bin/sh", "-c", "echo started > \"$1\"",
                             "sh", marker});
    return shell;
}

} // namespace

TEST(RelaunchTest, TheNewCopyStartsOnlyAfterTheOldOneIsGoneAndTheDelay)
{
    QTemporaryDir dir;
    // The old copy: exits after 1.2 s and stays a zombie until reaped.
    const pid_t old = ::fork();
    if (old == 0) {
        ::usleep(1200 * 1000);
        ::_exit(0);
    }
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<QProcess> shell(startWaiter(old, dir.filePath("started")));
    // Still running at 1 s: nothing started, though the delay has passed.
    ::usleep(1000 * 1000);
    EXPECT_FALSE(QFile::exists(dir.filePath("started")));
    // Not reaped on purpose: a zombie counts as gone.
    ASSERT_TRUE(shell->waitForFinished(5000));
    EXPECT_TRUE(QFile::exists(dir.filePath("started")));
    EXPECT_GE(clock.elapsed(), 1200);
    ::waitpid(old, nullptr, 0);
}

TEST(RelaunchTest, AnOldCopyGoneAtOnceStillWaitsTheDelay)
{
    QTemporaryDir dir;
    const pid_t old = ::fork();
    if (old == 0)
        ::_exit(0);
    ::waitpid(old, nullptr, 0);
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<QProcess> shell(startWaiter(old, dir.filePath("started")));
    ASSERT_TRUE(shell->waitForFinished(5000));
    EXPECT_GE(clock.elapsed(), 600);
    EXPECT_TRUE(QFile::exists(dir.filePath("started")));
}

TEST(RelaunchTest, StartLogsRelaunching)
{
    QTemporaryDir dir;
    const tolvan::test::LogCapture log;
    // The waiter waits for this test process, which outlives the test; the
    // program it would run only touches the temporary folder.
    EXPECT_TRUE(tolvan::Relaunch::start("/bin/true"));
    EXPECT_EQ(log.entries(), QStringList{"INFO app: relaunching"});
}
