// kill -9 while many uploads are under way: every package the service
// acknowledged is there after the restart, whole, nothing partial is, and
// the database passes its integrity check. On PostgreSQL two instances
// share the uploads and one of them is killed.
#include "Service.h"

#include <gtest/gtest.h>

#include "server/store/SqliteStore.h"
#include "support/postgres/PrivatePostgres.h"
#include "support/QtPrinters.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSet>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace tolvan {
namespace {

using test::b64;

using test::Call;

// Compares bodies by their SHA-256 digest, so the sets below hold 32-byte keys rather than whole
// bodies of up to 128 kB.
QByteArray sha(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// The parameter names the engine: "PostgreSQL" puts a second instance on the same records and
// folder, and sends half of the uploads to it.
class DurabilityTest : public ::testing::TestWithParam<const char*> {};

TEST_P(DurabilityTest, KillDuringConcurrentUploadsLosesNoAcknowledgedPackage)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString data = dir.path() + "/data";
    // Limits are raised far above what a hundred uploaders in a tight loop reach, so an upload
    // fails only because of the kill and not because of a quota or rate.
    QStringList options{"--daily-packages", "1000000", "--inbox-packages", "1000000", "--max-per-address", "1000",
                        "--rate-per-address", "100000", "--unsigned-rate-per-address", "100000",
                        "--rate-per-key", "100000", "--address-packages", "1000000",
                        "--address-mb", "1000000"};
    const bool shared = QByteArray(GetParam()) == "PostgreSQL";
    std::optional<test::PrivatePostgres> postgres;
    if (shared) {
        postgres.emplace();
        ASSERT_TRUE(postgres->ready()) << postgres->why().toStdString();
        options << "--postgres" << postgres->connection();
    }
    // Held by pointer so that each round can replace the killed instance with a fresh one on the
    // same folder.
    auto service = std::make_unique<test::Service>(data, options);
    ASSERT_TRUE(service->running()) << service->log().toStdString();
    // The second instance on the same records stays up throughout.
    std::optional<test::Service> other;
    if (shared) {
        other.emplace(data, options);
        ASSERT_TRUE(other->running());
    }

    const SigningKey owner = *SigningKey::fromRaw(QByteArray(32, 'o'));
    const QByteArray inbox = b64("inbox-durability");
    const QByteArray token = "durability-token";
    // Signing times start 250 s back and step by one per signed call: registration, token and one
    // listing per round use five.
    qint64 time = test::nowSeconds() - 250;
    const QByteArray registration = R"({"inbox":")" + inbox + R"(","signKey":")" + b64(owner.publicKey()) + "\"}";
    ASSERT_EQ(test::exchange(service->port(), Call{"POST", "/v1/inboxes", registration, {}, {}, {}}.signedBy(owner, time++))
                  .status,
              200);
    const QByteArray tokenBody = R"({"tokenHash":")" + b64(sha(token)) + R"(","expiresAt":)"
                                 + QByteArray::number(test::nowSeconds() + 3600) + '}';
    ASSERT_EQ(test::exchange(service->port(),
                             Call{"POST", "/v1/inboxes/" + inbox + "/tokens", tokenBody, {}, {}, {}}.signedBy(owner, time++))
                  .status,
              201);

    // Both sets are filled by the uploader threads under `lock` and kept across rounds, so a
    // package acknowledged in round 0 must still be there after the kills of rounds 1 and 2.
    QSet<QByteArray> sent;         // the hash of every body sent
    QSet<QByteArray> acknowledged; // of those answered 201
    std::mutex lock;
    for (int round = 0; round < 3; ++round) {
        std::atomic<bool> stop{false};
        std::vector<std::thread> uploaders;
        const quint16 port = service->port();
        // Without a second instance both ports are the same, so every upload goes to the one that
        // is killed.
        const quint16 otherPort = other ? other->port() : port;
        for (int u = 0; u < 100; ++u) {
            uploaders.emplace_back([&, u, round] {
                for (int n = 0; !stop.load(); ++n) {
                    // Sizes run from 8,000 to 127,999 bytes, and every eighth byte is random; the
                    // prefix round/u/n makes each body unique, so no two hashes in `sent` can
                    // stand for different uploads.
                    QByteArray body(8'000 + QRandomGenerator::global()->bounded(120'000), '\0');
                    for (qsizetype i = 0; i < body.size(); i += 8)
                        body[i] = char(QRandomGenerator::global()->generate());
                    body.prepend(QByteArray::number(round) + '/' + QByteArray::number(u) + '/' + QByteArray::number(n));
                    {
                        std::lock_guard guard(lock);
                        sent.insert(sha(body));
                    }
                    Call call{"POST", "/v1/inboxes/" + inbox + "/packages", body, {}, {}, {}};
                    call.header("X-Tolvan-Token", b64(token)).header("X-Tolvan-Sender", b64(owner.publicKey()));
                    // Odd uploaders go to the other instance; the 5 s limit ends calls left
                    // hanging on the killed one.
                    if (test::exchange(u % 2 ? otherPort : port, call, 5'000).status == 201) {
                        std::lock_guard guard(lock);
                        acknowledged.insert(sha(body));
                    }
                }
            });
        }
        // Lets uploads run for 300 to 799 ms, so the kill falls at a random point in their
        // traffic.
        QThread::msleep(300 + QRandomGenerator::global()->bounded(500));
        // Killed before `stop` is set, so the kill lands while uploads are in flight, not after
        // they have drained.
        service->crash();
        stop = true;
        for (std::thread& uploader : uploaders)
            uploader.join();

        service = std::make_unique<test::Service>(data, options);
        ASSERT_TRUE(service->running()) << "round " << round;
        const test::Answer list = test::exchange(
            service->port(), Call{"GET", "/v1/inboxes/" + inbox + "/packages", {}, {}, {}, {}}.signedBy(owner, time++));
        ASSERT_EQ(list.status, 200);
        QSet<QByteArray> stored;
        // Each id is the 36 characters after `"id":"` in the listing; a package listed without its
        // file fails the open below.
        for (qsizetype at = list.body.indexOf("\"id\":\""); at >= 0; at = list.body.indexOf("\"id\":\"", at + 1)) {
            // Read from the data folder: one signed download per package
            // would outrun the signing times the service takes.
            const QByteArray id = list.body.mid(at + 6, 36);
            QFile file(data + "/packages/" + QString::fromLatin1(id));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << id.constData();
            stored.insert(sha(file.readAll()));
        }
        // Whole packages only, and every acknowledged one.
        EXPECT_TRUE(sent.contains(stored)) << "round " << round << ": a stored package is no body that was sent";
        EXPECT_TRUE(stored.contains(acknowledged)) << "round " << round << ": " << (acknowledged - stored).size()
                                                   << " acknowledged package(s) lost";
        EXPECT_GT(acknowledged.size(), 0);
        // No package file is partial. Files without a record are gone
        // after the restart; where another instance shares the folder, it
        // may be writing its own, and young ones stay for a later start.
        const QStringList files = QDir(data + "/packages").entryList(QDir::Files);
        for (const QString& name : files) {
            QFile file(data + "/packages/" + name);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_TRUE(sent.contains(sha(file.readAll()))) << name.toStdString() << " is no body that was sent";
        }
        // The instance that stays up may still hold files in tmp and young package files, so the
        // counts and the SQLite check are left out.
        if (shared)
            continue;
        EXPECT_EQ(files.size(), stored.size());
        EXPECT_EQ(QDir(data + "/tmp").entryList(QDir::Files).size(), 0);
        std::string error;
        // Opens the SQLite file directly while the restarted service also has it open.
        const auto store = server::SqliteStore::open((data + "/mailbox.sqlite3").toStdString(), &error);
        ASSERT_TRUE(store) << error;
        EXPECT_EQ(store->integrityCheck(), "ok");
    }
}

// Names each instance of the test after its engine.
INSTANTIATE_TEST_SUITE_P(Engines, DurabilityTest, ::testing::Values("SQLite", "PostgreSQL"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

} // namespace
} // namespace tolvan
