// What one client can store in a day on the built service is a small share
// of what the whole service holds, in bytes, packages and records together:
// one address with an inbox of its own cannot fill the service for an
// honest reviewer, also after a restart, and neither can one IPv6 /48 by
// spreading its requests over its /64s.
#include "DiskWorld.h"

#include <gtest/gtest.h>

#include "support/QtPrinters.h"

#include <QCryptographicHash>

#include <functional>

namespace tolvan {
namespace {

using test::Answer;
using test::Call;

class AddressShareTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QTemporaryDir m_dir;
};

// As it was measured with the service's cap scaled down: one address
// registered an inbox of its own and uploaded until the service was full,
// and an honest reviewer's upload to another inbox got service_full.
TEST_F(AddressShareTest, OneAddressWithAnInboxOfItsOwnCannotFillTheService)
{
    // At the default share: 1 % of the 100 MB, but at least one package of
    // the largest size (26,279,936 bytes) and its record's 1,024.
    const QStringList options{"--max-stored-mb", "100", "--daily-packages", "1000", "--rate-per-address", "100000",
                              "--rate-per-key", "100000", "--unsigned-rate-per-address", "100000"};
    test::Service service(m_dir.path() + "/data", options);
    ASSERT_TRUE(service.running()) << service.log().constData();
    test::InboxOwner stranger(service.port(), 's', test::b64("inbox-of-strang1"));
    ASSERT_EQ(stranger.registerInbox().status, 200);
    ASSERT_EQ(stranger.addToken("own-token").status, 201);
    const QByteArray package(2'000'000, 'x');
    int stored = 0;
    Answer refused;
    for (; stored < 60; ++stored) {
        refused = stranger.send(stranger.upload("own-token", package));
        if (refused.status != 201)
            break;
    }
    // The inbox and the token (1,024 bytes each), then packages of
    // 2,001,024 bytes each, within 26,280,960.
    EXPECT_EQ(stored, 13);
    EXPECT_EQ(refused.status, 429) << refused.body.constData();
    EXPECT_EQ(test::errorCodeOf(refused), "address_limit");
    EXPECT_TRUE(service.log().contains("address_limit: the client address's daily limit before the body"))
        << service.log().constData();

    // A reviewer elsewhere uploads as much to the maker's inbox (what a
    // full service would refuse); the stranger's day holds after a restart.
    test::InboxOwner maker(service.port());
    ASSERT_EQ(maker.registerInbox().status, 200);
    ASSERT_EQ(maker.addToken("maker-token").status, 201);
    const auto honest = [&](char fill) {
        return test::exchange(service.port(), maker.upload("maker-token", QByteArray(2'000'000, fill)), 20'000,
                              "127.0.0.2");
    };
    EXPECT_EQ(honest('a').status, 201);
    service.restart();
    ASSERT_TRUE(service.running()) << service.log().constData();
    EXPECT_EQ(test::errorCodeOf(stranger.send(stranger.upload("own-token", package))), "address_limit");
    EXPECT_EQ(honest('b').status, 201);
    EXPECT_EQ(maker.packageIds().size(), 2);
}

// Links and records count too: the share is one budget of bytes, each
// record charged 1,024 beside its payload.
TEST_F(AddressShareTest, LinksAndTokensSpendTheSameShareAsPackages)
{
    test::Service service(m_dir.path() + "/data", {"--address-mb", "1", "--rate-per-address", "100000",
                                                   "--rate-per-key", "100000"});
    ASSERT_TRUE(service.running()) << service.log().constData();
    test::InboxOwner stranger(service.port(), 's', test::b64("inbox-of-strang1"));
    ASSERT_EQ(stranger.registerInbox().status, 200);
    ASSERT_EQ(stranger.addToken("own-token").status, 201);
    ASSERT_EQ(stranger.send(stranger.upload("own-token", QByteArray(600'000, 'x'))).status, 201);
    // 604,096 of 1,048,576 spent with the inbox, the token, the package
    // and the token below; seven links of 61,024 fit, then 16 tokens.
    ASSERT_EQ(stranger.addToken("linked").status, 201);
    const QByteArray hash = test::b64(QCryptographicHash::hash("linked", QCryptographicHash::Sha256));
    const QByteArray body = R"({"to":")" + hash + R"(","blob":")" + QByteArray(60'000, 'L') + "\"}";
    const auto taken = [](const std::function<Answer()>& make) {
        for (int i = 0;; ++i) {
            const Answer answer = make();
            if (answer.status != 201 || i == 100) {
                EXPECT_EQ(test::errorCodeOf(answer), "address_limit") << answer.body.constData();
                return i;
            }
        }
    };
    EXPECT_EQ(taken([&] {
        return stranger.send(stranger.signedCall("POST", "/v1/inboxes/" + stranger.inbox() + "/links", body));
    }), 7);
    int token = 0;
    EXPECT_EQ(taken([&] { return stranger.addToken("more-" + QByteArray::number(token++)); }), 16);
    EXPECT_EQ(stranger.send(stranger.upload("own-token", "a byte")).status, 429);
}

// A /48 holds 65,536 /64s, each a client of its own: together they still
// store no more than the /48's share a day.
TEST_F(AddressShareTest, AnIPv6Slash48SpreadOverItsSlash64sKeepsToItsShare)
{
    const QString socket = m_dir.path() + "/proxy.sock";
    test::Service service(m_dir.path() + "/data", {"--listen", "unix:" + socket, "--address-mb", "1", "--network-mb",
                                                   "2", "--unsigned-rate-per-address", "100000"});
    ASSERT_TRUE(service.running()) << service.log().constData();
    test::InboxOwner maker(service.port());
    ASSERT_EQ(maker.registerInbox().status, 200);
    ASSERT_EQ(maker.addToken("maker-token").status, 201);
    const auto upload = [&](const QByteArray& from) {
        return test::exchangeVia(socket, maker.upload("maker-token", QByteArray(400'000, 'x')).header("X-Forwarded-For", from))
            .status;
    };
    // Packages of 401,024: two to a /64 (1 MB), five to a /48 (2 MB).
    EXPECT_EQ((QList<int>{upload("2001:db8:3:1::1"), upload("2001:db8:3:1::2"), upload("2001:db8:3:1:ffff::3")}),
              (QList<int>{201, 201, 429}))
        << "one /64";
    QList<int> spread;
    for (int i = 1; i <= 8; ++i)
        spread << upload("2001:db8:1:" + QByteArray::number(i, 16) + "::1");
    EXPECT_EQ(spread, (QList<int>{201, 201, 201, 201, 201, 429, 429, 429})) << "one /64 each, one /48";
    EXPECT_EQ(upload("2001:db8:2::1"), 201) << "another /48";
    EXPECT_EQ(upload("192.0.2.1"), 201);
    service.restart();
    ASSERT_TRUE(service.running()) << service.log().constData();
    EXPECT_EQ(upload("2001:db8:1:99::1"), 429) << "after a restart";
    EXPECT_EQ(upload("2001:db8:4::1"), 201);
}

} // namespace
} // namespace tolvan
