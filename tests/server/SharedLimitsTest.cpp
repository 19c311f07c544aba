// Two instances of the built service on one private PostgreSQL database, as
// a service past one machine runs: every quota holds when many uploads race
// through both, and a request refused by its rate costs the database
// nothing.
#include "Service.h"

#include <gtest/gtest.h>

#include "support/QtPrinters.h"
#include "support/WaitUntil.h"
#include "support/postgres/PrivatePostgres.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <latch>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace tolvan {
namespace {

using test::b64;
using test::Call;
using test::tally;

constexpr int uploads = 60;

class SharedLimitsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(m_postgres.ready()) << m_postgres.why().toStdString();
    }

    // Both instances on the one database and data folder.
    void startBoth(const QStringList& options)
    {
        const QStringList shared = QStringList{"--postgres", m_postgres.connection()} + options;
        for (auto* service : {&m_first, &m_second}) {
            service->emplace(m_dir.path() + "/data", shared);
            ASSERT_TRUE((*service)->running()) << (*service)->log().toStdString();
        }
    }

    // An inbox of its own with one live token for each upload to come.
    void makeInboxes()
    {
        for (int i = 0; i < uploads; ++i) {
            const SigningKey key = keyOf(i);
            const QByteArray inbox = inboxOf(i);
            const QByteArray registration =
                R"({"inbox":")" + inbox + R"(","signKey":")" + b64(key.publicKey()) + "\"}";
            ASSERT_EQ(send(Call{"POST", "/v1/inboxes", registration, {}, {}, {}}.signedBy(key, m_time++)).status, 200);
            const QByteArray hash = b64(QCryptographicHash::hash(tokenOf(i), QCryptographicHash::Sha256));
            const QByteArray token =
                R"({"tokenHash":")" + hash + R"(","expiresAt":)" + QByteArray::number(test::nowSeconds() + 3600) + '}';
            const Call add{"POST", "/v1/inboxes/" + inbox + "/tokens", token, {}, {}, {}};
            ASSERT_EQ(send(Call(add).signedBy(key, m_time++)).status, 201);
        }
    }

    // One upload of `bytes` to each inbox, all at once, every other one
    // through the second instance; the statuses.
    QList<int> uploadAtOnce(qsizetype bytes)
    {
        std::vector<int> statuses(uploads);
        std::latch ready(uploads);
        std::vector<std::thread> threads;
        for (int i = 0; i < uploads; ++i)
            threads.emplace_back([&, i] {
                Call call{"POST", "/v1/inboxes/" + inboxOf(i) + "/packages", QByteArray(bytes, char('a' + i % 26)),
                          {}, {}, {}};
                call.header("X-Tolvan-Token", b64(tokenOf(i))).header("X-Tolvan-Sender", b64(keyOf(i).publicKey()));
                ready.arrive_and_wait();
                statuses[std::size_t(i)] = test::exchange((i % 2 ? *m_second : *m_first).port(), call).status;
            });
        for (std::thread& thread : threads)
            thread.join();
        return QList<int>(statuses.begin(), statuses.end());
    }

    test::Answer send(const Call& call) { return test::exchange(m_first->port(), call); }
    // What `sql` selects from the service's database, or from another
    // (whose own commits the service's does not count).
    qint64 number(const QString& sql, const QString& database = QStringLiteral("mailbox"))
    {
        return m_postgres.select(sql, database).value(0).toLongLong();
    }
    static SigningKey keyOf(int i) { return *SigningKey::fromRaw(QByteArray(31, 'k') + char(i)); }
    static QByteArray inboxOf(int i) { return b64(QByteArray("shared-inbox-") + QByteArray::number(100 + i)); }
    static QByteArray tokenOf(int i) { return "token-" + QByteArray::number(i); }

    QTemporaryDir m_dir;
    test::PrivatePostgres m_postgres;
    std::optional<test::Service> m_first;
    std::optional<test::Service> m_second;
    qint64 m_time = test::nowSeconds() - 250;
};

TEST_F(SharedLimitsTest, SixtyUploadsThroughTwoInstancesPassNoClientAddressesDay)
{
    ASSERT_NO_FATAL_FAILURE(startBoth({"--address-packages", "5", "--address-inboxes", "100",
                                       "--unsigned-rate-per-address", "1000", "--rate-per-key", "1000",
                                       "--rate-per-address", "1000", "--max-per-address", "200"}));
    ASSERT_NO_FATAL_FAILURE(makeInboxes());
    const QList<int> statuses = uploadAtOnce(1000);
    EXPECT_EQ(statuses.count(201), 5) << tally(statuses);
    EXPECT_EQ(statuses.count(429), uploads - 5) << tally(statuses);
    EXPECT_EQ(number("SELECT count(*) FROM packages"), 5);
}

// A client's share of a day in bytes: what both instances judge through
// the database, and what stays after both restart.
TEST_F(SharedLimitsTest, SixtyUploadsThroughTwoInstancesPassNoClientAddressesShare)
{
    const QStringList options{"--address-mb", "1", "--address-inboxes", "100", "--unsigned-rate-per-address", "1000",
                              "--rate-per-key", "1000", "--rate-per-address", "1000", "--max-per-address", "200"};
    ASSERT_NO_FATAL_FAILURE(startBoth(options));
    ASSERT_NO_FATAL_FAILURE(makeInboxes());
    // The 60 inboxes and their tokens took 122,880 bytes of the 1,048,576
    // (1,024 each); nine packages of 100,000 bytes and their 1,024 fit.
    const QList<int> statuses = uploadAtOnce(100'000);
    EXPECT_EQ(statuses.count(201), 9) << tally(statuses);
    EXPECT_EQ(statuses.count(429), uploads - 9) << tally(statuses);
    EXPECT_EQ(number("SELECT count(*) FROM packages"), 9);
    m_first.reset();
    m_second.reset();
    ASSERT_NO_FATAL_FAILURE(startBoth(options));
    EXPECT_EQ(uploadAtOnce(100'000).count(201), 0) << "after a restart of both";
}

TEST_F(SharedLimitsTest, SixtyUploadsThroughTwoInstancesPassNotWhatTheServiceHolds)
{
    ASSERT_NO_FATAL_FAILURE(startBoth({}));
    const qint64 capMb = number("SELECT pg_database_size('mailbox')") / (1 << 20) + 4;
    m_first.reset();
    m_second.reset();
    ASSERT_NO_FATAL_FAILURE(startBoth({"--max-stored-mb", QString::number(capMb), "--address-inboxes", "100",
                                       "--address-packages", "1000", "--unsigned-rate-per-address", "1000",
                                       "--rate-per-key", "1000", "--rate-per-address", "1000", "--max-per-address",
                                       "200"}));
    ASSERT_NO_FATAL_FAILURE(makeInboxes());
    // A package that leaves about 2 MB, then uploads of which three and a
    // half would fit in what is left.
    const auto room = [&] {
        return (capMb << 20) - number("SELECT pg_database_size('mailbox') + (SELECT bytes FROM package_bytes)");
    };
    const qint64 fill = room() - 2'000'000;
    ASSERT_GT(fill, 1'000'000);
    Call filler{"POST", "/v1/inboxes/" + inboxOf(0) + "/packages", QByteArray(fill, 'f'), {}, {}, {}};
    filler.header("X-Tolvan-Token", b64(tokenOf(0))).header("X-Tolvan-Sender", b64(keyOf(0).publicKey()));
    ASSERT_EQ(send(filler).status, 201);
    const qint64 before = number("SELECT pg_database_size('mailbox')");
    const QList<int> statuses = uploadAtOnce(room() * 2 / 7);
    EXPECT_GE(statuses.count(201), 1) << tally(statuses);
    EXPECT_LE(statuses.count(201), 3) << tally(statuses);
    EXPECT_EQ(statuses.count(201) + statuses.count(507), uploads) << tally(statuses);
    EXPECT_EQ(number("SELECT count(*) FROM packages"), 1 + statuses.count(201));
    EXPECT_LE(number("SELECT bytes FROM package_bytes") + before, capMb << 20);
}

// Instances on one database, each on a data folder of its own: they
// digest client addresses under one salt, or a client's day would be
// counted once per folder. The first salt the records meet is theirs (a
// deployment from before they kept it gives its own); an instance with
// another refuses to start.
TEST_F(SharedLimitsTest, InstancesOnOtherFoldersCountOneAddressUnderOneSalt)
{
    const QString first = m_dir.path() + "/first";
    const QString second = m_dir.path() + "/second";
    ASSERT_TRUE(QDir().mkpath(first) && QDir().mkpath(second));
    QFile salt(first + "/address-salt");
    ASSERT_TRUE(salt.open(QIODevice::WriteOnly));
    ASSERT_EQ(salt.write(QByteArray(32, 's')), 32);
    salt.close();
    const QStringList options{"--postgres", m_postgres.connection(), "--address-packages", "5",
                              "--address-inboxes", "100", "--unsigned-rate-per-address", "1000",
                              "--rate-per-key", "1000", "--rate-per-address", "1000", "--max-per-address", "200"};
    m_first.emplace(first, options);
    ASSERT_TRUE(m_first->running()) << m_first->log().toStdString();

    // A folder without the salt makes one of its own, and stops.
    QProcess other;
    other.start(QStringLiteral(TOLVAN_MAILBOX_BINARY), QStringList{"--listen", "127.0.0.1:0", "--data", second} + options);
    ASSERT_TRUE(other.waitForFinished(10'000)) << "an instance with another salt runs on the records";
    EXPECT_EQ(other.exitCode(), 2);
    const QByteArray said = other.readAllStandardError();
    EXPECT_EQ(said.count('\n'), 1) << said.constData();
    EXPECT_TRUE(said.startsWith("tolvan-mailbox: " + QFile::encodeName(second) + "/address-salt was not there"))
        << said.constData();

    // With the first's salt it starts, and one address's day is one.
    ASSERT_TRUE(QFile::remove(second + "/address-salt"));
    ASSERT_TRUE(QFile::copy(first + "/address-salt", second + "/address-salt"));
    m_second.emplace(second, options);
    ASSERT_TRUE(m_second->running()) << m_second->log().toStdString();
    ASSERT_NO_FATAL_FAILURE(makeInboxes());
    const QList<int> statuses = uploadAtOnce(1000);
    EXPECT_EQ(statuses.count(201), 5) << tally(statuses);
    EXPECT_EQ(number("SELECT count(*) FROM packages"), 5);
}

// The one instance whose folder lost its salt: it cannot count under the
// records' salt any more, and says how to go on.
TEST_F(SharedLimitsTest, ALoneInstanceThatLostItsSaltSaysHowToStartAgain)
{
    const QString data = m_dir.path() + "/data";
    const QStringList options{"--postgres", m_postgres.connection()};
    m_first.emplace(data, options);
    ASSERT_TRUE(m_first->running()) << m_first->log().toStdString();
    m_first.reset();
    ASSERT_TRUE(QFile::remove(data + "/address-salt"));

    for (int start = 0; start < 2; ++start) {
        QProcess again;
        again.start(QStringLiteral(TOLVAN_MAILBOX_BINARY), QStringList{"--listen", "127.0.0.1:0", "--data", data} + options);
        ASSERT_TRUE(again.waitForFinished(10'000));
        EXPECT_EQ(again.exitCode(), 2);
        const QByteArray said = again.readAllStandardError();
        EXPECT_EQ(said.count('\n'), 1) << said.constData();
        EXPECT_TRUE(said.contains(start == 0 ? "/address-salt was not there" : "/address-salt is not the salt"))
            << said.constData();
        EXPECT_TRUE(said.contains("run `DELETE FROM address_salt` in the database")) << said.constData();
    }
    // As it said.
    m_postgres.select("DELETE FROM address_salt");
    m_first.emplace(data, options);
    EXPECT_TRUE(m_first->running()) << m_first->log().toStdString();
}

// The requests past an address's rate are told so from memory: the
// database commits no more than for the requests that were let through.
TEST_F(SharedLimitsTest, RequestsRefusedByTheirRateCostTheDatabaseNothing)
{
    // Asked from another database, so that the asking is not counted.
    const auto commits = [&] {
        return number("SELECT xact_commit FROM pg_stat_database WHERE datname = 'mailbox'", "postgres");
    };
    // A connection's commits are counted for certain once it has ended.
    const auto settled = [&] {
        return test::waitUntil([&] {
            return number("SELECT count(*) FROM pg_stat_activity WHERE datname = 'mailbox'", "postgres") == 0;
        }, 10'000);
    };
    ASSERT_TRUE(settled());
    const qint64 before = commits();
    ASSERT_NO_FATAL_FAILURE(startBoth({"--unsigned-rate-per-address", "1"}));
    QList<int> statuses;
    for (int i = 0; i < 400; ++i) {
        const Call link{"GET", "/v1/links/AAAAAAAA", {}, {}, {}, {}};
        statuses << test::exchange((i % 2 ? *m_second : *m_first).port(), link).status;
    }
    // Each instance lets its burst of ten through, and about one a second.
    const qsizetype let = statuses.count(404);
    EXPECT_GE(let, 20) << tally(statuses);
    EXPECT_GE(statuses.count(429), 350) << tally(statuses);
    m_first.reset();
    m_second.reset();
    ASSERT_TRUE(settled());
    // Two starts (the tables, the janitor's turn and run) and the reads of
    // the links let through; nothing for the refusals.
    EXPECT_LE(commits() - before, let + 12);
}

} // namespace
} // namespace tolvan
