// The anonymous stats report against the built service: its days lie near
// the service's own day, so that nobody adds rows for the years 0000 to
// 9999, and a day the records do not hold yet is a new row that counts
// against the client address's day like every other record.
#include "DiskWorld.h"

#include <gtest/gtest.h>

#include "support/QtPrinters.h"

#include <QDateTime>

namespace tolvan {
namespace {

using test::Answer;
using test::Call;

// The day `offset` days from today as the service counts days (UTC).
QByteArray dayFromToday(qint64 offset)
{
    return QDateTime::currentDateTimeUtc().date().addDays(offset).toString(Qt::ISODate).toLatin1();
}

QByteArray report(const QList<QByteArray>& days)
{
    QByteArray body = R"({"v":1,"days":[)";
    for (const QByteArray& day : days)
        body += QByteArray(body.endsWith('[') ? "" : ",") + R"({"day":")" + day
                + R"(","shots":1,"areas":1,"chars":0,"tokens":5,"seconds":3})";
    return body + "]}";
}

class StatsReportTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    Answer send(const test::Service& service, const QList<QByteArray>& days, const char* from = nullptr)
    {
        return test::exchange(service.port(), Call{"POST", "/v1/stats", report(days), {}, {}, {}}, 20'000, from);
    }

    QTemporaryDir m_dir;
};

// A report with one day outside the year before the service's day and the
// day after is refused whole, with its own code; the rows stay as they were.
// (Days are a little inside and outside the edges, so that a midnight
// between the test's clock and the service's changes nothing.)
TEST_F(StatsReportTest, DaysFarFromTheServicesDayAreRefusedWhole)
{
    test::Service service(m_dir.path() + "/data", {"--unsigned-rate-per-address", "100000"});
    ASSERT_TRUE(service.running()) << service.log().constData();
    const QByteArray taken = dayFromToday(-1);
    for (const QByteArray& far : {QByteArray("0000-01-01"), QByteArray("9999-12-31"), dayFromToday(-367),
                                  dayFromToday(3), dayFromToday(-3650)}) {
        const Answer answer = send(service, {taken, far});
        EXPECT_EQ(answer.status, 400) << far.constData() << ": " << answer.body.constData();
        EXPECT_EQ(test::errorCodeOf(answer), "day_out_of_range") << far.constData();
    }
    // A date no calendar has is no day at all.
    EXPECT_EQ(test::errorCodeOf(send(service, {taken, "2026-02-30"})), "bad_request");
    EXPECT_EQ(service.select("SELECT day FROM stats_days"), QList<QByteArray>());

    const QList<QByteArray> near{dayFromToday(-365), dayFromToday(-30), dayFromToday(0), dayFromToday(1)};
    const Answer answer = send(service, near);
    EXPECT_EQ(answer.status, 200) << answer.body.constData();
    EXPECT_EQ(service.select("SELECT day FROM stats_days ORDER BY day"), near);
}

// A new day is a record of the client address's day: it counts against
// --address-records; days the records hold already cost nothing, and
// another address has a day of its own.
TEST_F(StatsReportTest, NewDaysCountAgainstTheAddressesRecords)
{
    test::Service service(m_dir.path() + "/data", {"--address-records", "4", "--unsigned-rate-per-address", "100000"});
    ASSERT_TRUE(service.running()) << service.log().constData();
    QList<QByteArray> days;
    for (int back = 1; back <= 40; ++back)
        days << dayFromToday(-back);

    EXPECT_EQ(send(service, days.mid(0, 3)).status, 200);
    const Answer over = send(service, days.mid(2, 3));
    EXPECT_EQ(over.status, 429) << over.body.constData();
    EXPECT_EQ(test::errorCodeOf(over), "address_limit");
    EXPECT_EQ(send(service, days.mid(0, 3)).status, 200) << "known days make no row";
    EXPECT_EQ(send(service, days.mid(3, 1)).status, 200) << "the fourth record";
    EXPECT_EQ(test::errorCodeOf(send(service, days.mid(4, 1))), "address_limit");
    EXPECT_EQ(test::errorCodeOf(send(service, days.mid(4, 30), "127.0.0.2")), "address_limit") << "30 new rows at once";
    EXPECT_EQ(send(service, days.mid(4, 4), "127.0.0.2").status, 200) << "another address";
    EXPECT_EQ(service.select("SELECT count(*) FROM stats_days"), QList<QByteArray>{"8"});
    service.restart();
    ASSERT_TRUE(service.running()) << service.log().constData();
    EXPECT_EQ(test::errorCodeOf(send(service, days.mid(8, 1))), "address_limit") << "after a restart";
}

// ... and, at 1 KB a row, against the address's share of bytes, which an
// upload spent all but 5 KB of.
TEST_F(StatsReportTest, NewDaysSpendTheAddressesShareOfBytes)
{
    test::Service service(m_dir.path() + "/data", {"--address-mb", "1", "--unsigned-rate-per-address", "100000"});
    ASSERT_TRUE(service.running()) << service.log().constData();
    test::InboxOwner owner(service.port(), 's', test::b64("inbox-of-strang1"));
    ASSERT_EQ(owner.registerInbox().status, 200);
    ASSERT_EQ(owner.addToken("own-token").status, 201);
    // 1,048,576 less the inbox's and the token's 1,024, the package's
    // record and 5,220 left.
    const qsizetype package = (1 << 20) - 3 * 1024 - (5 * 1024 + 100);
    ASSERT_EQ(owner.send(owner.upload("own-token", QByteArray(package, 'x'))).status, 201);
    QList<QByteArray> days;
    for (int back = 1; back <= 6; ++back)
        days << dayFromToday(-back);
    EXPECT_EQ(test::errorCodeOf(send(service, days)), "address_limit");
    EXPECT_EQ(send(service, days.mid(0, 5)).status, 200);
    EXPECT_EQ(send(service, days.mid(0, 5), "127.0.0.2").status, 200) << "known days";
    EXPECT_EQ(test::errorCodeOf(send(service, days.mid(5, 1))), "address_limit");
}

} // namespace
} // namespace tolvan
