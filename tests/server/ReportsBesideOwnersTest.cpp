// Stats reports, which nobody signs, against the built service on a private
// PostgreSQL: reports of the same days from many addresses, in whatever
// order they name them, all go through, and however long reports wait on
// the records, the maker's own requests are answered beside them.
#include "DiskWorld.h"

#include <gtest/gtest.h>

#include "support/QtPrinters.h"
#include "support/WaitUntil.h"
#include "support/postgres/PrivatePostgres.h"

#include <QCryptographicHash>
#include <QDateTime>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace tolvan {
namespace {

using test::Call;
using test::tally;

// Ten days well inside the year a report may name, oldest first.
QList<QByteArray> tenDaysAgo()
{
    QList<QByteArray> days;
    for (int back = 20; back > 10; --back)
        days << QDateTime::currentDateTimeUtc().date().addDays(-back).toString(Qt::ISODate).toLatin1();
    return days;
}

Call statsReport(const QList<QByteArray>& days)
{
    QByteArray body = R"({"v":1,"days":[)";
    for (const QByteArray& day : days)
        body += QByteArray(body.endsWith('[') ? "" : ",") + R"({"day":")" + day
                + R"(","shots":1,"areas":1,"chars":0,"tokens":5,"seconds":3})";
    return Call{"POST", "/v1/stats", body + "]}", {}, {}, {}};
}

class ReportsBesideOwnersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(m_postgres.ready()) << m_postgres.why().toStdString();
        m_service.emplace(m_dir.path() + "/data",
                          QStringList{"--postgres", m_postgres.connection(), "--unsigned-rate-per-address", "100000"});
        ASSERT_TRUE(m_service->running()) << m_service->log().constData();
        m_maker.emplace(m_service->port());
        ASSERT_EQ(m_maker->registerInbox().status, 200);
        ASSERT_EQ(m_maker->addToken("maker-token").status, 201);
        ASSERT_EQ(m_maker->send(m_maker->upload("maker-token", QByteArray(1000, 'p'))).status, 201);
        const QList<QByteArray> ids = m_maker->packageIds();
        ASSERT_EQ(ids.size(), 1);
        m_package = ids.first();
    }

    // `perAddress` reports of `days` from each of `addresses` loopback
    // addresses 127.0.<subnet>.*, all at once, each address's one after
    // another, every other address naming the days newest first; the
    // statuses, once all are answered.
    QList<int> reportAtOnce(int subnet, int addresses, int perAddress, const QList<QByteArray>& days)
    {
        QList<int> statuses(addresses * perAddress);
        std::vector<std::thread> threads;
        for (int a = 0; a < addresses; ++a)
            threads.emplace_back([&, a] {
                QList<QByteArray> order = days;
                if (a % 2)
                    std::reverse(order.begin(), order.end());
                const QByteArray from = "127.0." + QByteArray::number(subnet) + '.' + QByteArray::number(a + 1);
                for (int i = 0; i < perAddress; ++i)
                    statuses[a * perAddress + i] =
                        test::exchange(m_service->port(), statsReport(order), 120'000, from.constData()).status;
            });
        for (std::thread& thread : threads)
            thread.join();
        return statuses;
    }

    // The maker's list, fetch and a new token, each given `timeoutMs` to
    // be answered; their statuses (0: no answer in time).
    QList<int> makersRequests(int timeoutMs)
    {
        const QByteArray token = "later-" + QByteArray::number(m_tokens++);
        const QByteArray hash = test::b64(QCryptographicHash::hash(token, QCryptographicHash::Sha256));
        const Call add = m_maker->signedCall("POST", "/v1/inboxes/" + m_maker->inbox() + "/tokens",
                                             R"({"tokenHash":")" + hash + R"(","expiresAt":)"
                                                 + QByteArray::number(test::nowSeconds() + 3600) + '}');
        return {test::exchange(m_service->port(), m_maker->listing(), timeoutMs).status,
                test::exchange(m_service->port(), m_maker->download(m_package), timeoutMs).status,
                test::exchange(m_service->port(), add, timeoutMs).status};
    }

    // How many of the database's sessions wait for a lock now.
    qint64 waitingForLocks()
    {
        return m_postgres
            .select("SELECT count(*) FROM pg_stat_activity WHERE datname = 'mailbox' AND wait_event_type = 'Lock'")
            .value(0)
            .toLongLong();
    }

    QTemporaryDir m_dir;
    test::PrivatePostgres m_postgres;
    std::optional<test::Service> m_service;
    std::optional<test::InboxOwner> m_maker;
    QByteArray m_package;
    int m_tokens = 0;
};

// As it was measured: 16 addresses reporting the same days, half of them
// in the opposite order, while the maker lists his packages. Every report
// is taken and counted once, and the list is answered all along.
TEST_F(ReportsBesideOwnersTest, ReportsOfTheSameDaysInOppositeOrdersAllGoThrough)
{
    const QList<QByteArray> days = tenDaysAgo();
    constexpr int addresses = 16, perAddress = 15;
    std::atomic<bool> reporting{true};
    QList<int> lists;
    std::chrono::milliseconds slowest{0};
    std::thread maker([&] {
        while (reporting) {
            const auto start = std::chrono::steady_clock::now();
            lists << test::exchange(m_service->port(), m_maker->listing(), 5'000).status;
            slowest = std::max(slowest, std::chrono::duration_cast<std::chrono::milliseconds>(
                                            std::chrono::steady_clock::now() - start));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    const QList<int> statuses = reportAtOnce(3, addresses, perAddress, days);
    reporting = false;
    maker.join();

    EXPECT_EQ(tally(statuses), "200 x" + std::to_string(addresses * perAddress)) << m_service->log().constData();
    EXPECT_FALSE(m_service->log().contains("deadlock"));
    // Each day counted every report, no more and no less.
    EXPECT_EQ(m_postgres.select("SELECT DISTINCT reports FROM stats_days"),
              QList<QByteArray>{QByteArray::number(addresses * perAddress)});
    EXPECT_FALSE(lists.isEmpty());
    EXPECT_EQ(lists.count(200), lists.size()) << lists.size() << " lists, the slowest " << slowest.count() << " ms";
    std::printf("%d reports, %lld lists meanwhile, the slowest in %lld ms\n", addresses * perAddress,
                qlonglong(lists.size()), qlonglong(slowest.count()));
}

// Another client of the database holds the days' rows, so that reports of
// them wait as long as it likes: they hold no more than half of the
// service's connections to the database, and the maker's list, fetch and
// new token are answered meanwhile. Once the rows are free, every report
// goes through.
TEST_F(ReportsBesideOwnersTest, ReportsWaitingOnTheRecordsLeaveTheOwnersTheirShare)
{
    const QList<QByteArray> days = tenDaysAgo();
    ASSERT_EQ(test::exchange(m_service->port(), statsReport(days)).status, 200);
    QProcess holder;
    ASSERT_TRUE(m_postgres.openSession(holder));
    holder.write("BEGIN;\nUPDATE stats_days SET reports = reports;\nSELECT 'rows-held';\n");
    ASSERT_TRUE(test::waitUntil(
        [&] {
            holder.waitForReadyRead(100);
            return holder.peek(1 << 16).contains("rows-held");
        },
        10'000))
        << holder.readAll().constData();

    constexpr int addresses = 8, perAddress = 4;
    QList<int> statuses;
    std::thread reporters([&] { statuses = reportAtOnce(4, addresses, perAddress, days); });
    // The reports that reached the records wait for the rows; the rest
    // queue behind them.
    EXPECT_TRUE(test::waitUntil([&] { return waitingForLocks() >= 4; }, 10'000)) << waitingForLocks();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const qint64 waiting = waitingForLocks();

    const QList<int> answered = makersRequests(5'000);

    holder.write("COMMIT;\n");
    holder.closeWriteChannel();
    holder.waitForFinished(10'000);
    reporters.join();

    EXPECT_LE(waiting, 4) << "connections of the service's 8 waiting on the rows";
    EXPECT_EQ(answered, (QList<int>{200, 200, 201})) << "the maker's list, fetch and new token";
    EXPECT_EQ(tally(statuses), "200 x" + std::to_string(addresses * perAddress)) << m_service->log().constData();
    EXPECT_EQ(m_postgres.select("SELECT DISTINCT reports FROM stats_days"),
              QList<QByteArray>{QByteArray::number(1 + addresses * perAddress)});
}

} // namespace
} // namespace tolvan
