// The service on a small disk of its own (a tmpfs): uploads under way share
// the free space above the floor between them, and a disk filled from
// outside refuses uploads in the client's words while the maker can still
// list, fetch, delete and revoke, also after a restart on the full disk,
// and no signed request is taken twice meanwhile.
#include "DiskWorld.h"

#include <gtest/gtest.h>

#include "support/QtPrinters.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace tolvan {
namespace {

constexpr qint64 megabyte = 1 << 20;

TEST(FullDiskTest, UploadsUnderWayShareTheFloorAndTheRecordsKeepTheirRoom)
{
    test::SmallDisk disk(100);
    if (!disk.ready())
        GTEST_SKIP() << disk.why().toStdString();
    const QString data = disk.path() + "/data";
    test::Service service(data, {"--min-free-mb", "40", "--unsigned-rate-per-address", "1000"});
    ASSERT_TRUE(service.running()) << service.log().constData();
    test::InboxOwner owner(service.port());
    ASSERT_EQ(owner.registerInbox().status, 200);
    ASSERT_EQ(owner.addToken("floor-token").status, 201);

    // The free space, watched from here on.
    const qint64 floor = 40 * megabyte;
    const qint64 freeBefore = disk.freeBytes();
    std::atomic<qint64> least{freeBefore};
    std::atomic<bool> done{false};
    std::thread watcher([&] {
        while (!done) {
            least = std::min(least.load(), disk.freeBytes());
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    // Eight uploads of 10 MB announce themselves before any body comes:
    // more than the disk holds above its floor of 40 MB.
    std::vector<std::unique_ptr<test::HeldUpload>> uploads;
    std::vector<test::HeldUpload*> admitted;
    int refused = 0;
    for (int i = 0; i < 8; ++i) {
        uploads.push_back(std::make_unique<test::HeldUpload>(
            service.port(), owner.upload("floor-token", QByteArray(10 * megabyte, char('a' + i))), true));
        test::HeldUpload& upload = *uploads.back();
        EXPECT_TRUE(upload.sentHead());
        if (upload.toldToContinue()) {
            admitted.push_back(&upload);
            continue;
        }
        ++refused;
        EXPECT_EQ(upload.status(), 507) << "upload " << i;
        EXPECT_EQ(upload.body(), R"({"error":"no_space"})") << "upload " << i;
    }
    EXPECT_GE(admitted.size(), 1u);
    EXPECT_GE(refused, 1);
    EXPECT_LE(qint64(admitted.size()) * 10 * megabyte, freeBefore - floor);

    // Their bodies at once.
    std::vector<std::thread> senders;
    for (test::HeldUpload* upload : admitted)
        senders.emplace_back([upload] { upload->sendBody(); });
    for (std::thread& sender : senders)
        sender.join();
    for (test::HeldUpload* upload : admitted)
        EXPECT_EQ(upload->status(), 201) << upload->body().constData();
    done = true;
    watcher.join();
    EXPECT_GE(least.load(), floor) << "the free space fell under the floor";
    EXPECT_EQ(owner.packageIds().size(), admitted.size());
    EXPECT_EQ(test::filesOf(data + "/tmp"), QStringList());

    // The records still have their room: another inbox and its token are
    // taken.
    test::InboxOwner newcomer(service.port(), 'n', test::b64("inbox-of-owner-2"));
    EXPECT_EQ(newcomer.registerInbox().status, 200);
    EXPECT_EQ(newcomer.addToken("newcomer-token").status, 201);
    EXPECT_TRUE(service.log().contains("no_space: the disk is nearly full")) << service.log().constData();
}

TEST(FullDiskTest, AFullDiskRefusesUploadsAndStillServesTheMakerAcrossARestart)
{
    test::SmallDisk disk(40);
    if (!disk.ready())
        GTEST_SKIP() << disk.why().toStdString();
    const QString data = disk.path() + "/data";
    // The maker's signed calls come faster than its key's rate would let
    // them.
    test::Service service(data, {"--min-free-mb", "4", "--rate-per-key", "100000", "--rate-per-address", "100000"});
    ASSERT_TRUE(service.running()) << service.log().constData();
    test::InboxOwner owner(service.port());
    ASSERT_EQ(owner.registerInbox().status, 200);
    ASSERT_EQ(owner.addToken("full-token").status, 201);
    ASSERT_EQ(owner.addToken("other-token").status, 201);
    const QByteArray first(100'000, '1');
    const QByteArray second(100'000, '2');
    ASSERT_EQ(owner.send(owner.upload("full-token", first)).status, 201);
    ASSERT_EQ(owner.send(owner.upload("full-token", second)).status, 201);
    QByteArray firstId, secondId;
    for (const QByteArray& id : owner.packageIds())
        (owner.send(owner.download(id)).body == first ? firstId : secondId) = id;
    ASSERT_FALSE(firstId.isEmpty() || secondId.isEmpty());

    // Another program fills the disk.
    ASSERT_TRUE(disk.fill("filler-1"));
    const test::Answer refused = owner.send(owner.upload("full-token", QByteArray(50'000, 'x')));
    EXPECT_EQ(refused.status, 507);
    EXPECT_EQ(refused.body, R"({"error":"no_space"})");
    // The maker lists, fetches, deletes and revokes.
    EXPECT_EQ(owner.packageIds().size(), 2);
    EXPECT_EQ(owner.send(owner.download(firstId)).body, first);
    EXPECT_EQ(owner.send(owner.removal(firstId)).status, 200);
    EXPECT_EQ(owner.revoke("other-token").status, 200);
    EXPECT_EQ(owner.packageIds(), QList<QByteArray>{secondId});
    EXPECT_TRUE(service.log().contains("kept spare are given to the records")) << service.log().constData();

    // Then it takes the room kept spare too, to the last byte: signed
    // reads go on beside the records once the database's own files have
    // no room left (a few writes here), and none of them is taken twice.
    ASSERT_TRUE(disk.fill("filler-2"));
    QList<test::Call> taken;
    for (int i = 0; i < 300 && !service.log().contains("signing times are taken beside the records"); ++i) {
        taken.append(owner.listing());
        ASSERT_EQ(owner.send(taken.last()).status, 200) << "listing " << i;
    }
    ASSERT_TRUE(service.log().contains("signing times are taken beside the records")) << service.log().constData();
    taken.append(owner.download(secondId));
    EXPECT_EQ(owner.send(taken.last()).body, second);
    EXPECT_EQ(owner.send(taken.last()).status, 401) << "a replay of a request taken beside the records";

    // Stopped and started again on the full disk, it comes up and says what
    // it cannot do.
    service.stop();
    disk.fill("filler-3");
    ASSERT_LT(disk.freeBytes(), 4096);
    service.restart();
    ASSERT_TRUE(service.running()) << service.log().constData();
    EXPECT_TRUE(service.log().contains("uploads are refused (no_space) until it has room")) << service.log().constData();
    EXPECT_EQ(owner.packageIds(), QList<QByteArray>{secondId});
    EXPECT_EQ(owner.send(owner.download(secondId)).body, second);
    EXPECT_EQ(owner.send(owner.upload("full-token", "x")).status, 507);
    // No request taken before the restart is taken again after it.
    int replayed = 0;
    for (const test::Call& call : taken)
        replayed += owner.send(call).status != 401;
    EXPECT_EQ(replayed, 0) << "of " << taken.size() << " requests taken while the disk was full";

    // Room again: uploads are taken, and room is kept spare for the
    // records once more.
    for (const char* filler : {"filler-1", "filler-2", "filler-3"})
        QFile::remove(disk.path() + '/' + filler);
    EXPECT_EQ(owner.send(owner.upload("full-token", "after")).status, 201);
    EXPECT_EQ(service.log().count("kept spare for the records in"), 2) << service.log().constData();
}

} // namespace
} // namespace tolvan
