// The records anybody can make share the packages' disk (SQLite in the data
// folder): on a small disk of its own (a tmpfs), strangers' links from two
// addresses stop at the free-space floor as uploads do, every other write a
// stranger or a reviewer can cause is refused there in the client's words,
// and the room below the floor stays the maker's: list, fetch, delete,
// revoke and a new invite token.
#include "DiskWorld.h"

#include <gtest/gtest.h>

#include "support/QtPrinters.h"

#include <QCryptographicHash>

#include <atomic>
#include <thread>

namespace tolvan {
namespace {

constexpr qint64 megabyte = 1 << 20;

QByteArray tokenHashOf(const QByteArray& token)
{
    return test::b64(QCryptographicHash::hash(token, QCryptographicHash::Sha256));
}

TEST(RecordsFloorTest, StrangersLinksStopAtTheFloorAndTheRoomBelowItIsTheMakers)
{
    test::SmallDisk disk(48);
    if (!disk.ready())
        GTEST_SKIP() << disk.why().toStdString();
    const QString data = disk.path() + "/data";
    test::Service service(data, {"--min-free-mb", "24", "--rate-per-address", "100000", "--rate-per-key", "100000",
                                 "--unsigned-rate-per-address", "100000"});
    ASSERT_TRUE(service.running()) << service.log().constData();
    const qint64 floor = 24 * megabyte;

    // The maker, with a reviewer's package, before the strangers come.
    test::InboxOwner maker(service.port());
    ASSERT_EQ(maker.registerInbox().status, 200);
    ASSERT_EQ(maker.addToken("maker-token").status, 201);
    const QByteArray package(350'000, 'p');
    ASSERT_EQ(maker.send(maker.upload("maker-token", package)).status, 201);
    const QList<QByteArray> ids = maker.packageIds();
    ASSERT_EQ(ids.size(), 1);

    // Two strangers, each with an inbox and an invite of its own, post
    // links of 60 KB from two addresses, each within every limit of its own.
    test::InboxOwner strangers[] = {{service.port(), 's', test::b64("inbox-of-strang1")},
                                    {service.port(), 't', test::b64("inbox-of-strang2")}};
    for (test::InboxOwner& stranger : strangers) {
        ASSERT_EQ(stranger.registerInbox().status, 200);
        ASSERT_EQ(stranger.addToken("stranger-token").status, 201);
    }
    const auto link = [&](test::InboxOwner& stranger, const char* from) {
        const QByteArray body =
            R"({"to":")" + tokenHashOf("stranger-token") + R"(","blob":")" + QByteArray(60'000, 'L') + "\"}";
        return test::exchange(service.port(), stranger.signedCall("POST", "/v1/inboxes/" + stranger.inbox() + "/links", body),
                              20'000, from);
    };
    std::atomic<qint64> least{disk.freeBytes()};
    std::atomic<bool> done{false};
    std::thread watcher([&] {
        while (!done) {
            least = std::min(least.load(), disk.freeBytes());
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    int links = 0;
    test::Answer last;
    for (; links < 1000; ++links) {
        last = link(strangers[links % 2], links % 2 ? "127.0.0.2" : "127.0.0.1");
        if (last.status != 201)
            break;
    }
    done = true;
    watcher.join();
    EXPECT_GT(links, 50) << "links are taken above the floor";
    EXPECT_EQ(last.status, 507) << last.body.constData();
    EXPECT_EQ(test::errorCodeOf(last), "no_space");
    EXPECT_GE(least.load(), floor) << "the records took the room under the floor";

    // Below it, whatever else a stranger or a reviewer writes is refused
    // with the same words, before its body.
    test::InboxOwner newcomer(service.port(), 'n', test::b64("inbox-of-newcome"));
    const QByteArray reply =
        R"({"to":")" + tokenHashOf("stranger-token") + R"(","body":")" + QByteArray(100, 'R') + "\"}";
    const QByteArray stats = R"({"v":1,"days":[{"day":"2026-01-02","shots":1,"areas":1,"chars":1,"tokens":1,"seconds":1}]})";
    const struct {
        const char* what;
        test::Answer answer;
    } refused[] = {
        {"another link", link(strangers[0], "127.0.0.3")},
        {"a reply", strangers[1].send(strangers[1].signedCall("POST", "/v1/inboxes/" + strangers[1].inbox() + "/replies", reply))},
        {"a new inbox", newcomer.registerInbox()},
        {"stats", test::exchange(service.port(), test::Call{"POST", "/v1/stats", stats, {}, {}, {}})},
        {"an upload", maker.send(maker.upload("maker-token", QByteArray(300'000, 'u')))},
    };
    for (const auto& [what, answer] : refused) {
        EXPECT_EQ(answer.status, 507) << what << ": " << answer.body.constData();
        EXPECT_EQ(test::errorCodeOf(answer), "no_space") << what;
    }

    // The maker's client registers its inbox again and goes on: it lists,
    // fetches, hands out a new invite, revokes one and deletes.
    EXPECT_EQ(maker.registerInbox().status, 200);
    EXPECT_EQ(maker.packageIds(), ids);
    EXPECT_EQ(maker.send(maker.download(ids[0])).body, package);
    EXPECT_EQ(maker.addToken("new-invite").status, 201);
    EXPECT_EQ(maker.revoke("new-invite").status, 200);
    EXPECT_EQ(maker.send(maker.removal(ids[0])).status, 200);
    EXPECT_EQ(maker.packageIds(), QList<QByteArray>());
    EXPECT_TRUE(service.log().contains("no_space: the disk is nearly full")) << service.log().constData();
}

} // namespace
} // namespace tolvan
