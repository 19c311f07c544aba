// The service on a small disk of its own filled to the last byte, the room
// it kept spare taken too: the maker lists, fetches, deletes and revokes for
// as long as it runs and after a kill -9 and a restart there, also two hours
// on, or two hours back; strangers (also fresh keys naming an unbound
// invite) are refused first and cannot crowd the maker out; a key that
// never signed is never refused as a replay; a cut note and a folder moved
// while it runs do not shut the owners out.
#include "DiskWorld.h"

#include <gtest/gtest.h>

#include "support/QtPrinters.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <map>
#include <optional>
#include <thread>
#include <vector>

namespace tolvan {
namespace {

constexpr qint64 hour = 3600;

class LastByteTest : public ::testing::Test {
protected:
    // An inbox with tokens and packages on a disk of 40 MB, then the disk
    // filled to the last byte.
    void SetUp() override
    {
        if (!m_disk.ready())
            GTEST_SKIP() << m_disk.why().toStdString();
        start();
        ASSERT_EQ(m_owner.registerInbox().status, 200);
        m_other.setPort(m_service->port());
        ASSERT_EQ(m_other.registerInbox().status, 200);
        // An invite of the other inbox that no reviewer has used yet.
        ASSERT_EQ(m_other.addToken("unbound").status, 201);
        for (int i = 0; i < 6; ++i)
            ASSERT_EQ(m_owner.addToken("token-" + QByteArray::number(i)).status, 201);
        for (char fill : {'1', '2', '3', '4'}) {
            const QByteArray bytes(100'000, fill);
            ASSERT_EQ(m_owner.send(m_owner.upload("token-0", bytes)).status, 201);
            const QList<QByteArray> ids = m_owner.packageIds();
            m_packages.append({ids.last(), bytes});
        }
        fillToTheLastByte();
    }

    void start(qint64 shift = 0)
    {
        const quint16 port = m_service ? m_service->port() : 0;
        m_service.reset();
        m_service.emplace(data(), m_options, test::clockShiftedBy(shift), port);
        ASSERT_TRUE(m_service->running()) << m_service->log().constData();
        m_owner.setPort(m_service->port());
        m_other.setPort(m_service->port());
    }
    // The disk itself, so that the service's log, beside the folder, is
    // not on it.
    QString data() const { return m_disk.path(); }

    // Another program takes the disk; a request gives the room kept spare
    // to the records, and that is taken too; then the records' own files
    // run out of room, which a signed listing finds for its time.
    void fillToTheLastByte()
    {
        ASSERT_TRUE(m_disk.fill("filler-" + QString::number(m_fillers++)));
        ASSERT_EQ(m_owner.send(m_owner.listing()).status, 200);
        refill();
        for (int i = 0; i < 300 && !m_service->log().contains("signing times are taken beside the records"); ++i)
            ASSERT_EQ(m_owner.send(m_owner.listing()).status, 200) << "listing " << i;
        ASSERT_TRUE(m_service->log().contains("signing times are taken beside the records"))
            << m_service->log().constData();
    }
    // What a delete gave back is taken again.
    void refill() { ASSERT_TRUE(m_disk.fill("filler-" + QString::number(m_fillers++))); }

    test::SmallDisk m_disk{40};
    QStringList m_options{"--min-free-mb", "4", "--rate-per-key", "100000", "--rate-per-address", "100000"};
    std::optional<test::Service> m_service;
    test::InboxOwner m_owner{0};
    test::InboxOwner m_other{0, 'p', test::b64("inbox-of-owner-2")};
    QList<QPair<QByteArray, QByteArray>> m_packages; // id, bytes
    int m_fillers = 0;
};

TEST_F(LastByteTest, TheMakerListsFetchesDeletesAndRevokesWhileItRunsAndAfterAKillAndARestart)
{
    // The disk stays full to the last byte through all of it.
    const auto deleted = [this](int i) {
        const test::Answer answer = m_owner.send(m_owner.removal(m_packages[i].first));
        refill();
        return answer;
    };
    EXPECT_EQ(m_owner.packageIds().size(), 4);
    EXPECT_EQ(m_owner.send(m_owner.download(m_packages[0].first)).body, m_packages[0].second);
    // A reviewer (whose token the uploads bound) still reads the replies.
    EXPECT_EQ(m_owner.send(m_owner.replyListing("token-0")).body, "[]");
    const test::Answer removed = deleted(0);
    EXPECT_EQ(removed.status, 200) << removed.body.constData();
    EXPECT_EQ(m_owner.revoke("token-1").status, 200);
    EXPECT_EQ(m_owner.revoke("token-2").status, 200);
    EXPECT_EQ(m_owner.packageIds().size(), 3);
    // What adds to the records waits for room, and says so: an invite
    // would be of no use while uploads have none.
    const test::Answer token = m_owner.addToken("token-new");
    EXPECT_EQ(token.status, 507);
    EXPECT_EQ(token.body, R"({"error":"no_space"})");
    test::InboxOwner stranger(m_service->port(), 's', test::b64("inbox-stranger-1"));
    EXPECT_EQ(stranger.registerInbox().status, 507);
    EXPECT_EQ(m_owner.send(m_owner.upload("token-0", "late")).status, 507);

    m_service->crash();
    refill();
    start();
    EXPECT_EQ(m_owner.packageIds().size(), 3);
    EXPECT_EQ(m_owner.send(m_owner.download(m_packages[1].first)).body, m_packages[1].second);
    for (int i : {1, 2, 3}) {
        const test::Answer again = deleted(i);
        EXPECT_EQ(again.status, 200) << "package " << i << ": " << again.body.constData();
    }
    for (const char* token : {"token-3", "token-4", "token-5"})
        EXPECT_EQ(m_owner.revoke(token).status, 200) << token;
    EXPECT_EQ(m_owner.packageIds(), QList<QByteArray>());
    EXPECT_EQ(m_owner.revoke("token-0").status, 200);
    EXPECT_LT(m_disk.freeBytes(), 4096);
}

TEST_F(LastByteTest, TwoHoursOnTheMakerStillListsFetchesAndDeletes)
{
    // The note of the owner's visit is due again once an hour has passed.
    m_service->crash();
    start(2 * hour);
    m_owner.signNextAt(test::nowSeconds() + 2 * hour - 200);
    const test::Answer list = m_owner.send(m_owner.listing());
    EXPECT_EQ(list.status, 200) << list.body.constData();
    EXPECT_EQ(m_owner.send(m_owner.download(m_packages[0].first)).body, m_packages[0].second);
    EXPECT_EQ(m_owner.send(m_owner.removal(m_packages[0].first)).status, 200);
    EXPECT_EQ(m_owner.packageIds().size(), 3);
}

TEST_F(LastByteTest, AFutureTimeBeforeARestartHoldsBackOnlyTheKeyThatSignedIt)
{
    // A stranger signs a registration near the end of what the service
    // allows ahead of its clock; the maker lists.
    const qint64 ahead = test::nowSeconds() + 290;
    test::InboxOwner stranger(m_service->port(), 's', test::b64("inbox-stranger-1"));
    stranger.signNextAt(ahead);
    EXPECT_EQ(stranger.registerInbox().status, 507) << "a new inbox on the full disk";
    const test::Call listed = m_owner.listing();
    EXPECT_EQ(m_owner.send(listed).status, 200);

    m_service->crash();
    start();
    stranger.setPort(m_service->port());
    // Keys that signed nothing ahead go on at once.
    const test::Answer list = m_owner.send(m_owner.listing());
    EXPECT_EQ(list.status, 200) << list.body.constData();
    EXPECT_EQ(m_other.send(m_other.listing()).status, 200);
    const test::Answer fresh = stranger.send(stranger.registration());
    EXPECT_EQ(fresh.status, 507) << "refused for want of room, not as a replay: " << fresh.body.constData();
    // What was taken before the restart stays taken.
    EXPECT_EQ(m_owner.send(listed).status, 401);

    // The maker signs ahead itself (its client registers on every start):
    // after a restart its own times up to that one stay taken, and nobody
    // else's.
    m_owner.signNextAt(ahead);
    const test::Call registered = m_owner.registration();
    EXPECT_EQ(m_owner.send(registered).status, 200);
    EXPECT_EQ(m_owner.send(registered).status, 401) << "a replay";
    m_service->crash();
    start();
    EXPECT_EQ(m_owner.send(registered).status, 401) << "a replay after the restart";
    m_owner.signNextAt(test::nowSeconds() - 50);
    EXPECT_EQ(m_owner.send(m_owner.listing()).status, 401) << "no later than what it signed before";
    EXPECT_EQ(m_other.send(m_other.listing()).status, 200);
    m_owner.signNextAt(ahead + 1);
    EXPECT_EQ(m_owner.packageIds().size(), 4);
}

// Registrations on one connection each, sent in batches without waiting:
// the statuses of the answers, counted.
std::map<int, int> registerMany(quint16 port, const char* from, int count, char seed)
{
    std::map<int, int> statuses;
    int key = 0;
    qint64 time = 0;
    qint64 latest = 0;
    std::optional<SigningKey> signer;
    QByteArray body;
    int fd = -1;
    int failures = 0;
    for (int sent = 0; sent < count;) {
        if (fd < 0) {
            fd = test::connectTo(port, from);
            // A service that stops answering ends the batch, not the test.
            const timeval patience{20, 0};
            if (fd >= 0)
                ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
        }
        if (fd < 0)
            break;
        QByteArray wire;
        const int batch = std::min(200, count - sent);
        for (int i = 0; i < batch; ++i) {
            if (!signer || time > latest) {
                QByteArray raw(32, seed);
                raw.replace(0, 4, QByteArray::number(key++).rightJustified(4, '0'));
                signer = *SigningKey::fromRaw(raw);
                const QByteArray inbox = test::b64("x" + raw.left(4) + QByteArray(11, seed));
                body = R"({"inbox":")" + inbox + R"(","signKey":")" + test::b64(signer->publicKey()) + "\"}";
                time = test::nowSeconds() - 150;
                latest = test::nowSeconds() + 250;
            }
            wire += test::wireOf(test::Call{"POST", "/v1/inboxes", body, {}, {}, {}}.signedBy(*signer, time++));
        }
        for (qsizetype at = 0; at < wire.size();) {
            const ssize_t n = ::send(fd, wire.constData() + at, size_t(wire.size() - at), MSG_NOSIGNAL);
            if (n <= 0)
                break;
            at += n;
        }
        // The answers, each a head and its Content-Length of body.
        QByteArray received;
        int answered = 0;
        while (answered < batch) {
            const qsizetype headEnd = received.indexOf("\r\n\r\n");
            if (headEnd >= 0) {
                qint64 length = 0;
                for (const QByteArray& line : received.left(headEnd).split('\n'))
                    if (line.toLower().startsWith("content-length:"))
                        length = line.mid(15).trimmed().toLongLong();
                if (received.size() >= headEnd + 4 + length) {
                    ++statuses[received.mid(9, 3).toInt()];
                    received.remove(0, headEnd + 4 + length);
                    ++answered;
                    continue;
                }
            }
            char buffer[65536];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            received.append(buffer, n);
        }
        // What a closed connection left unanswered goes again, signed anew.
        sent += answered;
        if (answered < batch) {
            ::close(fd);
            fd = -1;
            if (answered == 0 && ++failures > 3)
                break;
        }
    }
    if (fd >= 0)
        ::close(fd);
    return statuses;
}

TEST_F(LastByteTest, StrangersFloodingTheFullDiskWithRegistrationsDoNotShutTheMakerOut)
{
    // More than the service keeps in memory of signing times, from four
    // addresses at once.
    constexpr int perAddress = 50'001;
    std::vector<std::map<int, int>> counted(4);
    std::vector<std::thread> senders;
    const char* addresses[] = {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"};
    for (int i = 0; i < 4; ++i)
        senders.emplace_back([&, i] { counted[i] = registerMany(m_service->port(), addresses[i], perAddress, char('a' + i)); });
    for (std::thread& sender : senders)
        sender.join();
    int answered = 0;
    for (const auto& statuses : counted)
        for (const auto& [status, count] : statuses) {
            EXPECT_EQ(status, 507) << count << " answers";
            answered += count;
        }
    EXPECT_EQ(answered, 4 * perAddress);
    // Signed later than anything before, within what the service allows.
    m_owner.signNextAt(test::nowSeconds() + 200);
    const test::Answer list = m_owner.send(m_owner.listing());
    EXPECT_EQ(list.status, 200) << list.body.constData();
    EXPECT_EQ(m_owner.send(m_owner.removal(m_packages[0].first)).status, 200);
}

// A reviewer's request signed by `key` with `token` of `owner`'s inbox, as
// the reviewer's client asks for its replies.
test::Call replyListingBy(const test::InboxOwner& owner, const QByteArray& token, const SigningKey& key, qint64 time)
{
    test::Call call{"GET", "/v1/inboxes/" + owner.inbox() + "/replies", {}, {}, {}, {}};
    call.header("X-Tolvan-Token", test::b64(token)).header("X-Tolvan-Sender", test::b64(key.publicKey()));
    return call.signedBy(key, time);
}

TEST_F(LastByteTest, KeysOfNoBoundInviteTakeNothingKeptForTheOwners)
{
    // Fresh keys, more than the note of unrecorded times holds, each
    // signing a reviewer's request with the one invite nobody is bound to.
    std::map<int, int> statuses;
    QByteArray refusal;
    for (int i = 0; i < 1800; ++i) {
        QByteArray raw(32, 'r');
        raw.replace(0, 4, QByteArray::number(i).rightJustified(4, '0'));
        const SigningKey key = *SigningKey::fromRaw(raw);
        const test::Answer answer =
            test::exchange(m_service->port(), replyListingBy(m_other, "unbound", key, test::nowSeconds()));
        ++statuses[answer.status];
        refusal = answer.body;
    }
    EXPECT_EQ(statuses, (std::map<int, int>{{507, 1800}})) << refusal.constData();
    EXPECT_EQ(test::errorCodeOf({507, refusal, {}}), "no_space");

    // An owner who took no time beside the records before, and the maker
    // who did, with a reviewer bound to one of its invites.
    const test::Answer other = m_other.send(m_other.listing());
    EXPECT_EQ(other.status, 200) << other.body.constData();
    EXPECT_EQ(m_other.revoke("unbound").status, 200);
    const test::Answer list = m_owner.send(m_owner.listing());
    EXPECT_EQ(list.status, 200) << list.body.constData();
    EXPECT_EQ(m_owner.send(m_owner.download(m_packages[0].first)).body, m_packages[0].second);
    EXPECT_EQ(m_owner.send(m_owner.replyListing("token-0")).status, 200);
    EXPECT_EQ(m_owner.send(m_owner.removal(m_packages[0].first)).status, 200);
    refill();
    EXPECT_EQ(m_owner.revoke("token-1").status, 200);
}

TEST_F(LastByteTest, NotesAheadOfAClockSetBackAreHeldToTheAllowedSkew)
{
    // The clock goes two hours back with a restart: what the maker took
    // beside the records lies two hours ahead of it.
    m_service->crash();
    const qsizetype before = m_service->log().size();
    start(-2 * hour);
    const QByteArray said = m_service->log().mid(before);
    EXPECT_TRUE(said.contains("lie ahead of the clock by more than the allowed skew")) << said.constData();
    // Held to five minutes ahead of the clock: the maker's times past
    // that are taken, those up to it stay taken.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    const qint64 now = test::nowSeconds() - 2 * hour;
    m_owner.signNextAt(now - 50);
    EXPECT_EQ(m_owner.send(m_owner.listing()).status, 401);
    m_owner.signNextAt(now + 299);
    const test::Answer list = m_owner.send(m_owner.listing());
    EXPECT_EQ(list.status, 200) << list.body.constData();
    EXPECT_EQ(m_owner.send(m_owner.removal(m_packages[0].first)).status, 200);
    m_other.signNextAt(now);
    EXPECT_EQ(m_other.send(m_other.listing()).status, 200) << "a key that noted nothing";
    // After another restart the note holds what it was held to.
    m_service->crash();
    start(-2 * hour);
    m_owner.signNextAt(test::nowSeconds() - 2 * hour + 280);
    EXPECT_EQ(m_owner.send(m_owner.listing()).status, 401) << "a replay of a time it took";
}

TEST_F(LastByteTest, ANoteCutShortOnTheFullDiskIsMadeAnewInTheRoomItHas)
{
    m_service->crash();
    const QString note = data() + "/mailbox.sqlite3-unrecorded";
    QFile cut(note);
    ASSERT_TRUE(cut.open(QIODevice::ReadWrite));
    ASSERT_TRUE(cut.resize(40));
    cut.close();
    refill();
    const qsizetype before = m_service->log().size();
    start();
    const QByteArray said = m_service->log().mid(before);
    EXPECT_EQ(said.count("is not a note of signing times this service wrote (40 bytes"), 1) << said.constData();
    EXPECT_TRUE(said.contains("no room for a new one: made one of 100 keys in its place")) << said.constData();
    // Signed after the start, the owners go on.
    m_owner.signNextAt(test::nowSeconds() + 2);
    m_other.signNextAt(test::nowSeconds() + 2);
    const test::Answer list = m_owner.send(m_owner.listing());
    EXPECT_EQ(list.status, 200) << list.body.constData();
    EXPECT_EQ(m_other.send(m_other.listing()).status, 200);
    EXPECT_EQ(m_owner.send(m_owner.removal(m_packages[0].first)).status, 200);
    refill();
    EXPECT_EQ(m_owner.revoke("token-1").status, 200);
    EXPECT_LT(m_disk.freeBytes(), 4096);
}

// The service's data folder renamed while it runs, and another disk
// mounted where it was, holding another instance's folder: on its own full
// disk the service still deletes and revokes with the room it kept there,
// and never touches what is now at its old path.
TEST(LastRoomTest, AFolderMovedWhileItRunsKeepsItsLastRoomAndLeavesItsOldPathAlone)
{
    test::SmallDisk disk(40);
    if (!disk.ready())
        GTEST_SKIP() << disk.why().toStdString();
    // The folder on the disk, so that it can be renamed there; its log
    // (beside it) kept off the disk.
    const QString data = disk.path() + "/data";
    const QString moved = disk.path() + "/moved";
    QTemporaryDir logs;
    ASSERT_TRUE(QDir().mkpath(data));
    ASSERT_TRUE(QFile::link(logs.path() + "/service.log", data + ".log"));
    const QStringList options{"--min-free-mb", "4", "--rate-per-key", "100000", "--rate-per-address", "100000"};
    test::Service service(data, options);
    ASSERT_TRUE(service.running()) << service.log().constData();
    test::InboxOwner owner(service.port());
    ASSERT_EQ(owner.registerInbox().status, 200);
    for (const char* token : {"token-0", "token-1"})
        ASSERT_EQ(owner.addToken(token).status, 201);
    ASSERT_EQ(owner.send(owner.upload("token-0", QByteArray(100'000, 'p'))).status, 201);
    const QList<QByteArray> ids = owner.packageIds();
    ASSERT_EQ(ids.size(), 1);
    const auto roomOf = [](const QString& folder) { return QFileInfo(folder + "/mailbox.sqlite3-room").size(); };
    ASSERT_EQ(roomOf(data), 1 << 20);

    ASSERT_TRUE(QDir().rename(data, moved));
    ASSERT_TRUE(QDir().mkpath(data));
    test::SmallDisk other(20, data);
    ASSERT_TRUE(other.ready()) << other.why().toStdString();
    // What another instance keeps there.
    {
        QFile room(data + "/mailbox.sqlite3-room");
        ASSERT_TRUE(room.open(QIODevice::WriteOnly));
        ASSERT_TRUE(room.resize(1 << 20));
    }

    // The service's own disk full to the last byte.
    ASSERT_TRUE(disk.fill("filler-0"));
    ASSERT_EQ(owner.send(owner.listing()).status, 200);
    ASSERT_TRUE(disk.fill("filler-1"));
    for (int i = 0; i < 300 && !service.log().contains("signing times are taken beside the records"); ++i)
        ASSERT_EQ(owner.send(owner.listing()).status, 200) << "listing " << i;
    ASSERT_TRUE(service.log().contains("signing times are taken beside the records")) << service.log().constData();

    const test::Answer removed = owner.send(owner.removal(ids[0]));
    EXPECT_EQ(removed.status, 200) << removed.body.constData();
    ASSERT_TRUE(disk.fill("filler-2"));
    const test::Answer revoked = owner.revoke("token-1");
    EXPECT_EQ(revoked.status, 200) << revoked.body.constData();
    EXPECT_EQ(owner.packageIds(), QList<QByteArray>());
    EXPECT_EQ(roomOf(data), 1 << 20) << "the other instance's last room";
    EXPECT_FALSE(QFile::exists(moved + "/mailbox.sqlite3-room")) << "its own, given to the delete";
    EXPECT_EQ(test::filesOf(data), QStringList{"mailbox.sqlite3-room"});
}

TEST(LastByteStartTest, AStartOnAFullDiskWithNoFloorSaysWhatItCannotDo)
{
    test::SmallDisk disk(20);
    if (!disk.ready())
        GTEST_SKIP() << disk.why().toStdString();
    test::Service service(disk.path(), {"--min-free-mb", "0"});
    ASSERT_TRUE(service.running()) << service.log().constData();
    // Filled, then filled again once the room kept spare was given up.
    for (const char* filler : {"filler-1", "filler-2"}) {
        service.stop();
        ASSERT_TRUE(disk.fill(filler));
        service.restart();
        ASSERT_TRUE(service.running()) << service.log().constData();
    }
    service.stop();
    const qsizetype before = service.log().size();
    service.restart();
    ASSERT_TRUE(service.running()) << service.log().constData();
    const QByteArray said = service.log().mid(before);
    EXPECT_TRUE(said.contains("bytes free, all but full")) << said.constData();
    EXPECT_TRUE(said.contains("uploads and whatever else adds to the records are refused (no_space)"))
        << said.constData();
}

} // namespace
} // namespace tolvan
