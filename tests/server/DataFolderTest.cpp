// Who owns the data folder, and what stays in it: an instance on SQLite
// holds its folder alone, and a second one stops before it touches a file;
// instances on PostgreSQL share theirs and leave each other's uploads be;
// a package whose record fails takes its file along.
#include "DiskWorld.h"

#include <gtest/gtest.h>

#include "support/QtPrinters.h"
#include "support/WaitUntil.h"
#include "support/postgres/PrivatePostgres.h"

#include <QDir>
#include <QFileInfo>

#include <sqlite3.h>

#include <cstring>
#include <sys/stat.h>

namespace tolvan {
namespace {

using test::filesOf;

// Starts the built program on `data` as an operator would a second time,
// and waits for it to end; false when it keeps running.
bool runBeside(QProcess& process, const QString& data, const QStringList& options = {})
{
    process.start(QStringLiteral(TOLVAN_MAILBOX_BINARY),
                  QStringList{"--listen", "127.0.0.1:0", "--data", data} + options);
    return process.waitForFinished(10'000);
}

// The packages of `owner`'s inbox, downloaded.
QList<QByteArray> packagesOf(test::InboxOwner& owner)
{
    QList<QByteArray> bodies;
    for (const QByteArray& id : owner.packageIds())
        bodies.append(owner.send(owner.download(id)).body);
    return bodies;
}

TEST(DataFolderTest, ASecondInstanceOnAnSqliteFolderStopsBeforeItTouchesAnything)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString data = dir.path() + "/data";
    // As a unit that sets no umask starts it.
    const mode_t umaskBefore = ::umask(022);
    test::Service first(data);
    ::umask(umaskBefore);
    ASSERT_TRUE(first.running());
    test::InboxOwner owner(first.port());
    ASSERT_EQ(owner.registerInbox().status, 200);
    ASSERT_EQ(owner.addToken("folder-token").status, 201);
    const QByteArray acknowledged(300'000, 'k');
    ASSERT_EQ(owner.send(owner.upload("folder-token", acknowledged)).status, 201);
    // Another upload under way: its head and half of its body are in.
    const QByteArray arriving(200'000, 'a');
    test::HeldUpload underWay(first.port(), owner.upload("folder-token", arriving));
    ASSERT_TRUE(underWay.sentHead() && underWay.sendBody(100'000));
    ASSERT_TRUE(test::waitUntil([&] { return filesOf(data + "/tmp").size() == 1; }, 10'000));

    QProcess second;
    ASSERT_TRUE(runBeside(second, data)) << "a second instance runs on the same SQLite folder";
    EXPECT_EQ(second.exitCode(), 2);
    const QByteArray said = second.readAllStandardError();
    EXPECT_EQ(said.count('\n'), 1) << said.constData();
    EXPECT_TRUE(said.startsWith("tolvan-mailbox: ") && said.contains(" is in use by another tolvan-mailbox"))
        << said.constData();
    EXPECT_FALSE(second.readAllStandardOutput().contains("listening"));

    // Nothing of the first was touched: the upload under way ends well and
    // both packages come whole.
    ASSERT_TRUE(underWay.sendBody());
    EXPECT_EQ(underWay.status(), 201) << underWay.body().constData();
    const QList<QByteArray> bodies = packagesOf(owner);
    EXPECT_EQ(bodies.size(), 2);
    EXPECT_TRUE(bodies.contains(acknowledged));
    EXPECT_TRUE(bodies.contains(arriving));

    // The records and the folder's own files are the service's alone,
    // whatever umask it was started with.
    for (const char* name : {"mailbox.sqlite3", "mailbox.sqlite3-wal", "mailbox.sqlite3-shm", "lock"}) {
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(data + '/' + name).constData(), &info), 0) << name;
        EXPECT_EQ(info.st_mode & 0777, 0600u) << name;
    }
}

TEST(DataFolderTest, InstancesOnPostgresShareTheFolderAndOneOnSqliteIsKeptOut)
{
    test::PrivatePostgres postgres;
    ASSERT_TRUE(postgres.ready()) << postgres.why().toStdString();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString data = dir.path() + "/data";
    const QStringList options{"--postgres", postgres.connection()};
    test::Service first(data, options);
    ASSERT_TRUE(first.running()) << first.log().constData();
    test::InboxOwner owner(first.port());
    ASSERT_EQ(owner.registerInbox().status, 200);
    ASSERT_EQ(owner.addToken("shared-token").status, 201);
    const QByteArray acknowledged(300'000, 'k');
    ASSERT_EQ(owner.send(owner.upload("shared-token", acknowledged)).status, 201);
    const QByteArray arriving(200'000, 'a');
    test::HeldUpload underWay(first.port(), owner.upload("shared-token", arriving));
    ASSERT_TRUE(underWay.sentHead() && underWay.sendBody(100'000));
    ASSERT_TRUE(test::waitUntil([&] { return filesOf(data + "/tmp").size() == 1; }, 10'000));

    // A second instance on the same records starts beside the first, and
    // its start leaves the upload under way alone.
    test::Service second(data, options);
    ASSERT_TRUE(second.running()) << second.log().constData();
    // One on SQLite would take every package there for a file without a
    // record: it stops, and says why.
    QProcess onSqlite;
    ASSERT_TRUE(runBeside(onSqlite, data)) << "an instance on SQLite runs in a folder shared on PostgreSQL";
    EXPECT_EQ(onSqlite.exitCode(), 2);
    const QByteArray said = onSqlite.readAllStandardError();
    EXPECT_TRUE(said.contains("in use by tolvan-mailbox instances that keep their records in PostgreSQL"))
        << said.constData();
    EXPECT_EQ(said.count('\n'), 1) << said.constData();

    ASSERT_TRUE(underWay.sendBody());
    EXPECT_EQ(underWay.status(), 201) << underWay.body().constData();
    owner.setPort(second.port());
    const QList<QByteArray> bodies = packagesOf(owner);
    EXPECT_EQ(bodies.size(), 2);
    EXPECT_TRUE(bodies.contains(acknowledged));
    EXPECT_TRUE(bodies.contains(arriving));
}

// The folder of a running instance is renamed (an operator tidying up, a
// restore of a copy under the old name) and another instance starts on the
// old path: the first goes on in the folder it locked, where its records
// are, and nothing of it lands in the other's.
// The note of signing times a full disk keeps out of the records, found
// as the service never writes it: set aside with one line in the log, and
// every key goes on with times after the start, while a request signed
// before it is not taken.
TEST(DataFolderTest, ANoteOfSigningTimesItNeverWroteIsSetAsideAndLocksNobodyOut)
{
    const qint64 now = test::nowSeconds();
    QByteArray whole = QByteArray("tolvan unrecorded signing times 2\n").leftJustified(64, '\0');
    whole.resize(64 * 1024, '\0');
    QByteArray ahead = whole;
    const qint64 tenYears = now + qint64(10) * 365 * 86'400;
    std::memcpy(ahead.data() + 48, &tenYears, sizeof tenYears);
    const QList<QPair<const char*, QByteArray>> cases{
        {"a time for every key ten years ahead", ahead},
        {"digits, but no older build's note", "99999999999999999999 and more"},
        {"cut to 40 bytes", whole.left(40)},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        QTemporaryDir dir;
        const QString data = dir.path() + "/data";
        ASSERT_TRUE(QDir().mkpath(data));
        {
            QFile note(data + "/mailbox.sqlite3-unrecorded");
            ASSERT_TRUE(note.open(QIODevice::WriteOnly));
            ASSERT_EQ(note.write(bytes), bytes.size());
        }
        test::Service service(data);
        ASSERT_TRUE(service.running()) << service.log().constData();
        test::InboxOwner owner(service.port());
        owner.signNextAt(test::nowSeconds() + 2);
        const test::Answer registered = owner.registerInbox();
        EXPECT_EQ(registered.status, 200) << registered.body.constData();
        EXPECT_EQ(owner.send(owner.listing()).status, 200);
        test::InboxOwner early(service.port(), 'e', test::b64("inbox-of-early-1"));
        early.signNextAt(test::nowSeconds() - 60);
        const test::Answer replay = early.registerInbox();
        EXPECT_EQ(replay.status, 401) << "signed before the start";

        const QByteArray said = service.log();
        EXPECT_TRUE(said.contains("POST /v1/inboxes 401")) << said.constData();
        EXPECT_EQ(said.count("used before by this key"), 1) << said.constData();
        EXPECT_EQ(said.count("is not a note of signing times this service wrote"), 1) << said.constData();
        QFile aside(data + "/mailbox.sqlite3-unrecorded.bad");
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
        EXPECT_EQ(aside.readAll(), bytes);
        EXPECT_EQ(QFileInfo(data + "/mailbox.sqlite3-unrecorded").size(), 64 * 1024);
        // What it made in its place is its own: taken as it is next time.
        service.restart();
        ASSERT_TRUE(service.running());
        EXPECT_EQ(service.log().count("is not a note of signing times this service wrote"), 1);
        EXPECT_EQ(owner.send(owner.listing()).status, 200);
    }
}

// A folder whose address salt went: the counts of client addresses the
// records hold were kept under the old one, and the start says they start
// again.
TEST(DataFolderTest, AStartThatFindsTheAddressSaltGoneSaysTheDailyCountsStartAgain)
{
    QTemporaryDir dir;
    const QString data = dir.path() + "/data";
    test::Service service(data, {"--address-inboxes", "2"});
    ASSERT_TRUE(service.running()) << service.log().constData();
    qint64 signedAt = test::nowSeconds() - 100;
    const auto registration = [&](char fill) {
        test::InboxOwner owner(service.port(), fill, test::b64("inbox-of-salt-0" + QByteArray(1, fill)));
        owner.signNextAt(signedAt++);
        return owner.registerInbox().status;
    };
    ASSERT_EQ(registration('a'), 200);
    ASSERT_EQ(registration('b'), 200);
    ASSERT_EQ(registration('c'), 429);
    EXPECT_FALSE(service.log().contains("address-salt was not there")) << "a first start";

    service.stop();
    ASSERT_TRUE(QFile::remove(data + "/address-salt"));
    const qsizetype before = service.log().size();
    service.restart();
    ASSERT_TRUE(service.running());
    const QByteArray said = service.log().mid(before);
    EXPECT_TRUE(said.contains("/address-salt was not there: a new salt is made, and the 2 counts of client "
                              "addresses the records hold for today were kept under the salt that was lost"))
        << said.constData();
    EXPECT_EQ(registration('c'), 200) << "as it says";
}

TEST(DataFolderTest, AnInstanceWhoseFolderIsRenamedKeepsItsUploadsInTheFolderItLocked)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString data = dir.path() + "/data";
    const QString moved = dir.path() + "/data-moved";
    test::Service first(data);
    ASSERT_TRUE(first.running()) << first.log().constData();
    test::InboxOwner owner(first.port());
    ASSERT_EQ(owner.registerInbox().status, 200);
    ASSERT_EQ(owner.addToken("moved-token").status, 201);

    ASSERT_EQ(::rename(QFile::encodeName(data).constData(), QFile::encodeName(moved).constData()), 0);
    test::Service second(data);
    ASSERT_TRUE(second.running()) << second.log().constData();

    const QByteArray body(300'000, 'm');
    const test::Answer stored = owner.send(owner.upload("moved-token", body));
    ASSERT_EQ(stored.status, 201) << stored.body.constData();
    EXPECT_EQ(filesOf(data + "/packages"), QStringList()) << "the upload landed in the other instance's folder";
    EXPECT_EQ(filesOf(moved + "/packages").size(), 1);
    // The other's next start sweeps its folder of files without a record:
    // the acknowledged package is not among them.
    second.restart();
    ASSERT_TRUE(second.running()) << second.log().constData();
    EXPECT_EQ(packagesOf(owner), QList<QByteArray>{body});

    // Started again where its folder went, the first has it all.
    first.stop();
    test::Service again(moved);
    ASSERT_TRUE(again.running()) << again.log().constData();
    owner.setPort(again.port());
    EXPECT_EQ(packagesOf(owner), QList<QByteArray>{body});
}

// The records fail while a body arrives: SQLite locked by another process
// (a backup, say) for longer than the service waits, or PostgreSQL gone.
class RecordFailureTest : public ::testing::TestWithParam<const char*> {};

TEST_P(RecordFailureTest, APackageWhoseRecordFailsLeavesNoFileBehind)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString data = dir.path() + "/data";
    const bool onPostgres = QByteArray(GetParam()) == "PostgreSQL";
    std::optional<test::PrivatePostgres> postgres;
    QStringList options;
    if (onPostgres) {
        postgres.emplace();
        ASSERT_TRUE(postgres->ready()) << postgres->why().toStdString();
        options << "--postgres" << postgres->connection();
    }
    test::Service service(data, options);
    ASSERT_TRUE(service.running()) << service.log().constData();
    test::InboxOwner owner(service.port());
    ASSERT_EQ(owner.registerInbox().status, 200);
    ASSERT_EQ(owner.addToken("record-token").status, 201);

    test::HeldUpload upload(service.port(), owner.upload("record-token", QByteArray(200'000, 'r')));
    ASSERT_TRUE(upload.sentHead() && upload.sendBody(100'000));
    ASSERT_TRUE(test::waitUntil([&] { return filesOf(data + "/tmp").size() == 1; }, 10'000));
    sqlite3* blocker = nullptr;
    if (onPostgres) {
        postgres->stop();
    } else {
        ASSERT_EQ(sqlite3_open(QFile::encodeName(data + "/mailbox.sqlite3").constData(), &blocker), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(blocker, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    ASSERT_TRUE(upload.sendBody());
    EXPECT_EQ(upload.status(), 503);
    EXPECT_EQ(upload.body(), R"({"error":"busy"})");
    EXPECT_EQ(filesOf(data + "/packages"), QStringList());
    EXPECT_EQ(filesOf(data + "/tmp"), QStringList());
    EXPECT_TRUE(service.log().contains("package file removed")) << service.log().constData();

    // The records answer again: nothing is listed, and the next upload is
    // taken.
    if (onPostgres) {
        ASSERT_TRUE(postgres->start());
    } else {
        sqlite3_exec(blocker, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(blocker);
    }
    // Connections the stop broke are dropped one call at a time: each
    // answers "busy", as the client is told to try again.
    test::Answer listed;
    for (int attempt = 0; attempt < 100 && listed.status != 200; ++attempt) {
        if (attempt > 0)
            QThread::msleep(100);
        listed = owner.send(owner.listing());
        ASSERT_TRUE(listed.status == 200 || listed.status == 503) << listed.status << listed.body.constData();
    }
    EXPECT_EQ(listed.status, 200);
    EXPECT_EQ(listed.body, "[]");
    EXPECT_EQ(owner.send(owner.upload("record-token", "taken")).status, 201);
    EXPECT_EQ(filesOf(data + "/packages").size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, RecordFailureTest, ::testing::Values("SQLite", "PostgreSQL"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

} // namespace
} // namespace tolvan
