// How the built service knows a client by its address: the daily feedback
// limit counts the address as well as the sender key nobody signs, an IPv6
// client counts by its /64, the records keep addresses only as digests
// under a secret of the installation's own, and what a client puts in the
// query reaches the log escaped.
#include "Service.h"

#include <gtest/gtest.h>

#include "support/QtPrinters.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace tolvan {
namespace {

using test::Answer;
using test::b64;
using test::Call;

SigningKey senderKey(char fill)
{
    return *SigningKey::fromRaw(QByteArray(32, fill));
}

class ClientAddressTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    // A service on the data folder `folder` whose feedback inbox (the
    // owner's) is registered.
    std::unique_ptr<test::Service> start(const QString& folder, const QStringList& options = {})
    {
        auto service = std::make_unique<test::Service>(m_dir.path() + '/' + folder,
                                                       QStringList{"--feedback-inbox", m_inbox} + options);
        EXPECT_TRUE(service->running()) << service->log().constData();
        const QByteArray registration =
            R"({"inbox":")" + m_inbox + R"(","signKey":")" + b64(m_owner.publicKey()) + "\"}";
        EXPECT_EQ(test::exchange(service->port(),
                                 Call{"POST", "/v1/inboxes", registration, {}, {}, {}}.signedBy(m_owner, m_time++))
                      .status,
                  200);
        return service;
    }
    static Call feedback(const SigningKey& sender, QByteArray body)
    {
        Call call{"POST", "/v1/feedback", std::move(body), {}, {}, {}};
        return call.header("X-Tolvan-Sender", b64(sender.publicKey()));
    }

    QTemporaryDir m_dir;
    SigningKey m_owner = senderKey('o');
    QByteArray m_inbox = b64("feedback-inbox-1");
    qint64 m_time = test::nowSeconds() - 200;
};

TEST_F(ClientAddressTest, AFreshSenderKeyForEachFeedbackMessageDoesNotMakeAFreshDay)
{
    const auto service = start("data", {"--daily-feedback", "3", "--unsigned-rate-per-address", "1000"});
    QList<int> statuses;
    QByteArray refusal;
    for (int i = 0; i < 6; ++i) {
        const Answer answer =
            test::exchange(service->port(), feedback(senderKey(char('a' + i)), "message " + QByteArray::number(i)));
        statuses << answer.status;
        if (answer.status != 201)
            refusal = answer.body;
    }
    EXPECT_EQ(statuses, (QList<int>{201, 201, 201, 429, 429, 429}));
    EXPECT_EQ(refusal, R"({"error":"too_many"})");
    // Another address has its own day.
    EXPECT_EQ(test::exchange(service->port(), feedback(senderKey('z'), "elsewhere"), 20'000, "127.0.0.2").status, 201);
    EXPECT_TRUE(service->log().contains("too_many: daily limit before the body")) << service->log().constData();
}

TEST_F(ClientAddressTest, AnIPv6ClientCountsByItsSlash64)
{
    // The proxy's socket, where forwarded addresses are believed; ten
    // unsigned requests in a burst from one client.
    const QString socket = m_dir.path() + "/proxy.sock";
    const auto service = start("data", {"--listen", "unix:" + socket, "--unsigned-rate-per-address", "1"});
    const auto from = [&](const QByteArray& address) {
        Call call{"GET", "/v1/links/AAAAAAAA", {}, {}, {}, {}};
        return test::exchangeVia(socket, call.header("X-Forwarded-For", address)).status;
    };
    QList<int> statuses;
    for (int i = 1; i <= 11; ++i)
        statuses << from("2001:db8:1:2::" + QByteArray::number(i, 16));
    EXPECT_EQ(statuses, QList<int>(10, 404) + QList<int>{429}) << "one /64 is one client";
    EXPECT_EQ(from("2001:db8:1:2:ffff:ffff:ffff:ffff"), 429);
    EXPECT_EQ(from("2001:db8:1:3::1"), 404) << "the next /64 is another";
    EXPECT_EQ(from("192.0.2.1"), 404);
    EXPECT_TRUE(service->log().contains("2001:db8:1:2::b GET /v1/links/AAAAAAAA 429")) << service->log().constData();
}

TEST_F(ClientAddressTest, AddressesAreKeptAsDigestsUnderASecretOfTheInstallation)
{
    // The digest an address had without a secret: anyone could compute it
    // for every IPv4 address and look it up.
    const QByteArray unsalted = b64(QCryptographicHash::hash("127.0.0.1", QCryptographicHash::Sha256).left(16));
    const auto subjects = [](const test::Service& service) {
        return service.select("SELECT subject FROM daily_counts WHERE kind = 'address'");
    };
    auto first = start("first");
    ASSERT_EQ(test::exchange(first->port(), feedback(senderKey('a'), "one")).status, 201);
    const auto second = start("second");
    ASSERT_EQ(test::exchange(second->port(), feedback(senderKey('a'), "one")).status, 201);

    const QList<QByteArray> firstSubjects = subjects(*first);
    ASSERT_EQ(firstSubjects.size(), 1);
    EXPECT_NE(firstSubjects[0], unsalted);
    EXPECT_EQ(firstSubjects[0].size(), 22);
    EXPECT_NE(subjects(*second), firstSubjects) << "each installation has its own secret";
    for (const char* folder : {"first", "second"}) {
        struct stat info {};
        const QByteArray salt = (m_dir.path() + '/' + folder + "/address-salt").toUtf8();
        ASSERT_EQ(::stat(salt.constData(), &info), 0) << folder;
        EXPECT_EQ(info.st_mode & 0777, 0600u) << folder;
        EXPECT_EQ(info.st_size, 32) << folder;
    }
    // The secret stays: after a restart the same address counts on.
    first->restart();
    ASSERT_TRUE(first->running());
    ASSERT_EQ(test::exchange(first->port(), feedback(senderKey('b'), "two")).status, 201);
    EXPECT_EQ(subjects(*first), firstSubjects);
    EXPECT_EQ(first->select("SELECT count FROM daily_counts WHERE kind = 'address'"), QList<QByteArray>{"2"});
}

TEST_F(ClientAddressTest, WhatAClientPutsInTheQueryReachesTheLogEscaped)
{
    const auto service = start("data");
    // A quote, a right-to-left override that would turn the line around on
    // screen, and a byte that is no UTF-8.
    const QByteArray query = "?q=\"a\xe2\x80\xae" "b\xff<x>";
    EXPECT_EQ(test::exchange(service->port(), Call{"GET", "/v1/links/AAAAAAAA" + query, {}, {}, {}, {}}).status, 404);
    const QByteArray log = service->log();
    EXPECT_TRUE(log.contains("GET /v1/links/AAAAAAAA?q=%22a%E2%80%AEb%FF%3Cx%3E 404")) << log.constData();
    EXPECT_FALSE(log.contains("\xe2\x80\xae"));
    EXPECT_FALSE(log.contains('\xff'));
}

} // namespace
} // namespace tolvan
