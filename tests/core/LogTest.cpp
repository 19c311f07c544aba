#include "core/Log.h"
#include "core/LogFile.h"
#include "platform/XdgPaths.h"
#include "support/LocalZone.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>

#include <cstdlib>
#include <ctime>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/stat.h>

using namespace tolvan;
using tolvan::test::contents;
using tolvan::test::LocalZone;
using tolvan::test::modeOf;
using tolvan::test::writeFile;

namespace {

const QRegularExpression linePattern(
    R"(^(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}) \[(DEBUG|INFO|ERROR)\] ([a-z]+): (.*)$)");

QStringList linesOf(const QString& path)
{
    QString text = QString::fromUtf8(contents(path));
    if (text.endsWith('\n'))
        text.chop(1);
    return text.isEmpty() ? QStringList{} : text.split('\n');
}

// A log file of exactly `size` bytes made of whole lines.
QByteArray filledLog(qint64 size)
{
    QByteArray bytes(size, 'x');
    for (qint64 at = 99; at < size; at += 100)
        bytes[at] = '\n';
    bytes[size - 1] = '\n';
    return bytes;
}

// The program's own error types name their case one of two ways.
struct MemberError {
    QString caseName() const { return QStringLiteral("invalidInvite"); }
};
enum class FreeError { notFound, tooLarge };
QString caseName(FreeError error)
{
    return error == FreeError::notFound ? QStringLiteral("notFound") : QStringLiteral("tooLarge");
}

} // namespace

TEST(LogTest, LineHasLocalTimeLevelCategoryAndMessage)
{
    test::LogCapture capture;
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
    Log::write(Log::Level::info, Log::Category::settings, QStringLiteral("mode → review"));
    Log::write(Log::Level::debug, Log::Category::privacy, QStringLiteral("scan: 0 finding(s)"));
    Log::write(Log::Level::error, Log::Category::app, QString());
    const QDateTime after = QDateTime::currentDateTime().addMSecs(1);

    const QStringList lines = capture.lines();
    ASSERT_EQ(lines.size(), 3);
    const QString expected[][3] = {
        {"INFO", "settings", "mode → review"},
        {"DEBUG", "privacy", "scan: 0 finding(s)"},
        {"ERROR", "app", ""},
    };
    for (int i = 0; i < 3; ++i) {
        const auto match = linePattern.match(lines[i]);
        ASSERT_TRUE(match.hasMatch()) << qPrintable(lines[i]);
        const QDateTime stamp = QDateTime::fromString(match.captured(1), "yyyy-MM-dd HH:mm:ss.zzz");
        EXPECT_GE(stamp, before);
        EXPECT_LE(stamp, after);
        EXPECT_EQ(match.captured(2), expected[i][0]);
        EXPECT_EQ(match.captured(3), expected[i][1]);
        EXPECT_EQ(match.captured(4), expected[i][2]);
    }
    EXPECT_EQ(LogFile::shared().path(), XdgPaths::logDir() + "/tolvan.log");
}

TEST(LogTest, TagsAndCategoryNamesAreTheFileWords)
{
    using Log::Category;
    using Log::Level;
    EXPECT_EQ((QStringList{Log::tag(Level::debug), Log::tag(Level::info), Log::tag(Level::error)}),
              (QStringList{"DEBUG", "INFO", "ERROR"}));
    QStringList names;
    for (const Category category : {Category::app, Category::permissions, Category::trigger, Category::capture,
                                     Category::pipeline, Category::output, Category::settings, Category::voice,
                                     Category::privacy})
        names << Log::name(category);
    EXPECT_EQ(names, (QStringList{"app", "permissions", "trigger", "capture", "pipeline", "output", "settings",
                                  "voice", "privacy"}));
}

// A zone far from UTC with no daylight saving time shows whether the file
// carries local wall-clock time.
TEST(LogTest, TimeIsTheCallersLocalWallClock)
{
    LocalZone zone("TLV-5:45");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    LogFile log(dir.path());

    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(5 * 3600 + 45 * 60).addMSecs(-1);
    log.append(Log::Level::info, Log::Category::app, QStringLiteral("zone"));
    const QDateTime after = QDateTime::currentDateTimeUtc().addSecs(5 * 3600 + 45 * 60).addMSecs(1);
    log.flush();

    const QStringList lines = linesOf(log.path());
    ASSERT_EQ(lines.size(), 1);
    const auto match = linePattern.match(lines[0]);
    ASSERT_TRUE(match.hasMatch()) << qPrintable(lines[0]);
    QDateTime stamp = QDateTime::fromString(match.captured(1), "yyyy-MM-dd HH:mm:ss.zzz");
    stamp.setTimeZone(QTimeZone::utc()); // compare as plain wall-clock values
    EXPECT_GE(stamp, before) << qPrintable(lines[0]);
    EXPECT_LE(stamp, after) << qPrintable(lines[0]);
}

TEST(LogTest, EveryMessageIsOneLineWithItsControlCharactersEscaped)
{
    // Names and answers from outside (a project, a window title, a service's
    // error) may hold line breaks: none of them may write a line of its own.
    struct Case {
        QString message;
        QString written;
    };
    const Case cases[] = {
        {"model not loaded\nsecond part", R"(model not loaded\nsecond part)"},
        {"project → x\r\n2025-03-14 09:26:53.589 [INFO] app: forged",
         R"(project → x\r\n2025-03-14 09:26:53.589 [INFO] app: forged)"},
        {"a\tb \x1b[31mred\x7f", R"(a\tb \x1b[31mred\x7f)"},
        {QString("nul ") + QChar(0) + " end", R"(nul \x00 end)"},
        {QString::fromUtf16(u"next line \u0085 line \u2028 paragraph \u2029"),
         R"(next line \x85 line \u2028 paragraph \u2029)"},
        // Ordinary text, a backslash among it, is written as it is.
        {QString::fromUtf8("mode → review · ~/Projects/Ёжик ✓ back\\slash"),
         QString::fromUtf8("mode → review · ~/Projects/Ёжик ✓ back\\slash")},
    };
    test::LogCapture capture;
    for (const Case& c : cases)
        Log::write(Log::Level::error, Log::Category::voice, c.message);
    const QStringList lines = capture.lines();
    ASSERT_EQ(lines.size(), qsizetype(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const QRegularExpressionMatch line = linePattern.match(lines[qsizetype(i)]);
        ASSERT_TRUE(line.hasMatch()) << qPrintable(lines[qsizetype(i)]);
        EXPECT_EQ(line.captured(4), cases[i].written);
    }
}

TEST(LogTest, FirstLineCreatesPrivateFolderAndFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path() + "/state/Tolvan";
    LogFile log(folder);
    EXPECT_EQ(log.path(), folder + "/tolvan.log");
    EXPECT_EQ(log.olderPath(), folder + "/tolvan.1.log");
    log.flush();
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/state")) << "nothing is made before the first line";

    log.append(Log::Level::info, Log::Category::app, QStringLiteral("launch"));
    log.flush();
    EXPECT_EQ(modeOf(dir.path() + "/state"), 0700u);
    EXPECT_EQ(modeOf(folder), 0700u);
    const QStringList lines = linesOf(log.path());
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].endsWith(" [INFO] app: launch"));
}

// The size test runs before each line: at exactly 5 MiB the next line is
// appended, one byte more and it starts a new file, the old one replacing
// the previous older generation.
TEST(LogTest, RotatesOnlyWhenLargerThanFiveMebibytes)
{
    ASSERT_EQ(LogFile::maxBytes, 5'242'880);
    struct Case {
        qint64 size;
        bool rotates;
    };
    for (const Case& c : {Case{5'242'880, false}, Case{5'242'881, true}}) {
        SCOPED_TRACE(c.size);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QByteArray full = filledLog(c.size);
        const QByteArray older = "an older generation\n";
        writeFile(dir.path() + "/tolvan.log", full);
        writeFile(dir.path() + "/tolvan.1.log", older);

        LogFile log(dir.path());
        log.append(Log::Level::info, Log::Category::output, QStringLiteral("next"));
        log.flush();

        const QByteArray current = contents(log.path());
        if (c.rotates) {
            EXPECT_EQ(contents(log.olderPath()), full);
            const QStringList lines = linesOf(log.path());
            ASSERT_EQ(lines.size(), 1);
            EXPECT_TRUE(lines[0].endsWith(" [INFO] output: next"));
        } else {
            EXPECT_EQ(contents(log.olderPath()), older);
            EXPECT_TRUE(current.startsWith(full));
            EXPECT_TRUE(current.endsWith(" [INFO] output: next\n"));
            EXPECT_EQ(current.count('\n'), full.count('\n') + 1);
        }
    }
}

// Lines queued together are written together; the size test must still see
// each line as if it were written alone.
TEST(LogTest, RotatesBetweenLinesOfOneBatch)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray full = filledLog(LogFile::maxBytes - 10);
    writeFile(dir.path() + "/tolvan.log", full);

    LogFile log(dir.path());
    constexpr int count = 1000;
    for (int i = 1; i <= count; ++i)
        log.append(Log::Level::debug, Log::Category::capture, QStringLiteral("line %1").arg(i));
    log.flush();

    const QByteArray older = contents(log.olderPath());
    EXPECT_TRUE(older.startsWith(full));
    EXPECT_TRUE(older.endsWith(" [DEBUG] capture: line 1\n"));
    EXPECT_EQ(older.count('\n'), full.count('\n') + 1);
    const QStringList lines = linesOf(log.path());
    ASSERT_EQ(lines.size(), count - 1);
    EXPECT_TRUE(lines.first().endsWith("capture: line 2"));
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral("capture: line %1").arg(count)));
}

TEST(LogTest, FailedRotationKeepsAppendingToTheSameFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray full = filledLog(LogFile::maxBytes + 1);
    writeFile(dir.path() + "/tolvan.log", full);
    // A non-empty folder where the older generation goes: the move fails.
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/tolvan.1.log/kept"));

    LogFile log(dir.path());
    log.append(Log::Level::info, Log::Category::app, QStringLiteral("a"));
    log.flush();
    log.append(Log::Level::info, Log::Category::app, QStringLiteral("b"));
    log.flush();

    const QByteArray current = contents(log.path());
    EXPECT_TRUE(current.startsWith(full));
    EXPECT_EQ(current.count('\n'), full.count('\n') + 2);
    EXPECT_TRUE(current.endsWith(" [INFO] app: b\n"));
    EXPECT_TRUE(QFileInfo(dir.path() + "/tolvan.1.log/kept").isDir());
}

// The log folder's parent is a file, so the folder cannot be made; lines are
// lost without harm, and once the obstacle is gone the next line gets in.
TEST(LogTest, UnmakeableFolderLosesLinesUntilItCanBeMade)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString blocker = dir.path() + "/state";
    writeFile(blocker, "not a folder");
    LogFile log(blocker + "/Tolvan");

    log.append(Log::Level::error, Log::Category::app, QStringLiteral("lost 1"));
    log.append(Log::Level::error, Log::Category::app, QStringLiteral("lost 2"));
    log.flush();
    EXPECT_FALSE(QFileInfo::exists(log.path()));

    ASSERT_TRUE(QFile::remove(blocker));
    log.append(Log::Level::info, Log::Category::app, QStringLiteral("after"));
    log.flush();
    const QStringList lines = linesOf(log.path());
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].endsWith(" [INFO] app: after"));
}

// Removing the program's data stops the file first: no line after that may
// make the log folder again, while the lines before it are kept.
TEST(LogTest, StoppedFileLoggingNeverRecreatesTheFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    LogFile log(dir.path() + "/Tolvan");
    log.append(Log::Level::info, Log::Category::app, QStringLiteral("before"));
    log.stopFileLogging();
    EXPECT_EQ(linesOf(log.path()).size(), 1);

    ASSERT_TRUE(QDir(dir.path() + "/Tolvan").removeRecursively());
    log.append(Log::Level::info, Log::Category::app, QStringLiteral("late"));
    log.flush();
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/Tolvan"));
}

// Call order is fixed by numbering and writing under one lock; the file must
// hold every line whole, in that order, with times that never go back.
TEST(LogTest, LinesFromManyThreadsArriveWholeInCallOrder)
{
    constexpr int threadCount = 8;
    constexpr int perThread = 500;
    test::LogCapture capture;
    std::mutex order;
    int next = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i) {
                std::lock_guard lock(order);
                Log::write(Log::Level::info, Log::Category::pipeline,
                           QStringLiteral("line %1 from thread %2 · %3").arg(next++).arg(t).arg(QString(40, 'z')));
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    const QStringList lines = capture.lines();
    ASSERT_EQ(lines.size(), threadCount * perThread);
    const QRegularExpression message(R"(^line (\d+) from thread \d · z{40}$)");
    QString previousStamp;
    for (int i = 0; i < lines.size(); ++i) {
        const auto line = linePattern.match(lines[i]);
        ASSERT_TRUE(line.hasMatch()) << qPrintable(lines[i]);
        const auto body = message.match(line.captured(4));
        ASSERT_TRUE(body.hasMatch()) << qPrintable(lines[i]);
        ASSERT_EQ(body.captured(1).toInt(), i);
        ASSERT_GE(line.captured(1), previousStamp);
        previousStamp = line.captured(1);
    }
}

// The child half of the next test: it logs and exits at once, without a
// flush. It only runs when the parent asks for it.
constexpr int exitChildLines = 100'000; // about 4 MB: no rotation

TEST(LogExitChild, LogsAndExits)
{
    const QByteArray state = qgetenv("TOLVAN_LOG_EXIT_STATE");
    if (state.isEmpty())
        GTEST_SKIP() << "runs only as the child of LogTest.QueuedLinesAreWrittenAtExit";
    qputenv("XDG_STATE_HOME", state);

    // Made before the log, so destroyed after the log's exit handler ran.
    struct LateLogger {
        ~LateLogger() { Log::write(Log::Level::info, Log::Category::app, QStringLiteral("after the exit handler")); }
    };
    static LateLogger late;
    for (int i = 0; i < exitChildLines; ++i)
        Log::write(Log::Level::info, Log::Category::app, QStringLiteral("line %1").arg(i));
    Log::write(Log::Level::info, Log::Category::app, QStringLiteral("quit"));
    std::exit(0); // the child's home lies in the parent's TMPDIR, removed there
}

TEST(LogTest, QueuedLinesAreWrittenAtExit)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ASSERT_TRUE(QDir(root.path()).mkpath("tmp"));
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TOLVAN_LOG_EXIT_STATE", root.path() + "/state");
    environment.insert("TMPDIR", root.path() + "/tmp");
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=LogExitChild.LogsAndExits"});
    ASSERT_TRUE(child.waitForFinished(60'000)) << qPrintable(child.errorString());
    ASSERT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << child.readAll().constData();

    const QStringList lines = linesOf(root.path() + "/state/Tolvan/tolvan.log");
    ASSERT_EQ(lines.size(), exitChildLines + 2);
    EXPECT_TRUE(lines[0].endsWith("app: line 0"));
    EXPECT_TRUE(lines[exitChildLines].endsWith("app: quit"));
    EXPECT_TRUE(lines[exitChildLines + 1].endsWith("app: after the exit handler"));
}

TEST(LogTest, ShortPathWritesHomeAsTildeAtFolderBoundary)
{
    const QString home = QDir::homePath();
    ASSERT_EQ(home, test::homeDir());
    struct Case {
        QString path;
        QString expected;
    };
    const Case cases[] = {
        {home + "/Projects/x", "~/Projects/x"},
        {home, "~"},
        {home + "/", "~/"},
        {home + "n/Projects/x", home + "n/Projects/x"}, // another user's home that shares the prefix
        {home + ".old", home + ".old"},
        {QFileInfo(home).absolutePath(), QFileInfo(home).absolutePath()},
        {"/etc/hosts", "/etc/hosts"},
        {"relative" + home, "relative" + home},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Log::shortPath(c.path), c.expected) << qPrintable(c.path);
}

TEST(LogTest, ErrorTextNamesSystemErrorsByNumberAndOwnErrorsByCase)
{
    struct Case {
        std::error_code error;
        QString expected;
    };
    const Case cases[] = {
        {{EACCES, std::system_category()}, "system 13"},
        {{ENOENT, std::generic_category()}, "system 2"},
        {std::make_error_code(std::errc::no_space_on_device), "system 28"},
        {std::make_error_code(std::future_errc::broken_promise), "future 4"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Log::errorText(c.error), c.expected) << c.error.message();

    EXPECT_EQ(Log::errorText(MemberError{}), "invalidInvite");
    EXPECT_EQ(Log::errorText(FreeError::tooLarge), "tooLarge");
}
