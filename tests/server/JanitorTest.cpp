// What expires, on a real SQLite file and package folder: unbound tokens
// past their expiry with their links and replies, packages and replies past
// the retention with their files, signing times no request can reuse; and
// package files a crash left without a record, on PostgreSQL once they are
// an hour old.
#include "server/Janitor.h"
#include "server/store/Blobs.h"
#include "server/store/PostgresStore.h"
#include "server/store/SqliteStore.h"

#include <gtest/gtest.h>

#include "support/postgres/PrivatePostgres.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>

#include <sys/time.h>

namespace tolvan::server {
namespace {

// Whole seconds since the Unix epoch by the system clock, the scale of every time this file hands
// to the store and of the file times set with utimes below.
std::int64_t nowSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

TEST(JanitorTest, WhatExpiredGoesWithWhatHangsOnItAndBoundTokensStay)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string data = dir.path().toStdString() + "/data";
    std::string error;
    std::unique_ptr<Blobs> blobs = FileBlobs::open(data, &error);
    ASSERT_TRUE(blobs) << error;
    const auto store = SqliteStore::open(data + "/mailbox.sqlite3", &error);
    ASSERT_TRUE(store) << error;

    // Every date below is taken from this one reading, so with day at 86,400 seconds, now - 2 *
    // day means two days before the janitor runs.
    const std::int64_t now = nowSeconds();
    const std::int64_t day = 86'400;
    const std::string inbox = "AAAAAAAAAAAAAAAAAAAAAA";
    store->registerInbox(inbox, std::string(32, 'k'), "address", {}, now - 40 * day);
    // "expired" and "boundButOld" share the same expiry, ten seconds past; only the second carries
    // a fingerprint, and that one difference decides which of them survives the run.
    ASSERT_EQ(store->addToken(inbox, "expired", now - 10, std::nullopt, "address", {}, now - 2 * day),
              Store::TokenAdded::added);
    ASSERT_EQ(store->addToken(inbox, "boundButOld", now - 10, std::string("fingerprint-01"), "address", {}, now - 2 * day),
              Store::TokenAdded::added);
    ASSERT_EQ(store->addToken(inbox, "live", now + day, std::nullopt, "address", {}, now), Store::TokenAdded::added);
    int counter = 0;
    // Yields "link1", "link2" and so on in call order, so the link of "expired" is link1 and that
    // of "live" is link2, the names checked after the run.
    const auto linkId = [&counter] { return "link" + std::to_string(++counter); };
    ASSERT_EQ(store->addLink(inbox, "expired", "blob", "address", {}, now, linkId).result, Store::Added::stored);
    ASSERT_EQ(store->addLink(inbox, "live", "blob", "address", {}, now, linkId).result, Store::Added::stored);
    ASSERT_EQ(store->addReply(inbox, "expired", "reply", "address", {}, now).result, Store::Added::stored);
    // Dated 31 days back against the 30 days of retention given to the janitor, so this reply goes
    // while "new reply" stays.
    ASSERT_EQ(store->addReply(inbox, "live", "old reply", "address", {}, now - 31 * day).result,
              Store::Added::stored);
    ASSERT_EQ(store->addReply(inbox, "live", "new reply", "address", {}, now).result, Store::Added::stored);
    // The first package is 31 days old, past the retention; the second is one day old; both files
    // hold the 6 bytes their records state.
    for (const auto& [id, age] : {std::pair{std::string("00000000-0000-4000-8000-000000000001"), 31 * day},
                                  std::pair{std::string("00000000-0000-4000-8000-000000000002"), day}}) {
        std::error_code fileError;
        auto incoming = blobs->incomingFile(fileError);
        ASSERT_TRUE(incoming);
        ASSERT_TRUE(incoming->write("sealed", 6));
        incoming->finish();
        // The test expects a false value back when the finished file is kept under id.
        ASSERT_FALSE(blobs->keep(*incoming, id));
        const Store::Package package{id, inbox, "live", 6, now - age};
        ASSERT_EQ(store->addPackage(package, "fingerprint-02", "address", {}, now), Store::Upload::stored);
    }
    // One time two hours old and one current, both for the same key; after the run only the old
    // one can be taken again.
    ASSERT_TRUE(store->takeTime("key", now - 7200, Store::Signer::known));
    ASSERT_TRUE(store->takeTime("key", now, Store::Signer::known));
    // A file whose record never came.
    QFile stray(QString::fromStdString(data + "/packages/00000000-0000-4000-8000-00000000000f"));
    // The empty stray is only seconds old, yet after removeStrays and runOnce only the young
    // package's file is left in the folder.
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.close();

    // Retention of 30 days, in seconds.
    Janitor janitor(*store, *blobs, std::chrono::seconds(30 * day), std::chrono::seconds(600));
    janitor.removeStrays();
    janitor.runOnce();

    EXPECT_FALSE(store->token(inbox, "expired"));
    EXPECT_TRUE(store->token(inbox, "boundButOld")) << "a bound token stays until it is revoked";
    EXPECT_TRUE(store->token(inbox, "live"));
    // link1 hung on the expired token and goes with it; link2 hangs on "live" and stays.
    EXPECT_FALSE(store->link("link1"));
    EXPECT_TRUE(store->link("link2"));
    const auto replies = store->replies(inbox, "live");
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].body, "new reply");
    EXPECT_TRUE(store->replies(inbox, "expired").empty());
    const auto packages = store->packages(inbox);
    ASSERT_EQ(packages.size(), 1u);
    EXPECT_EQ(packages[0].id, "00000000-0000-4000-8000-000000000002");
    EXPECT_EQ(QDir(QString::fromStdString(data + "/packages")).entryList(QDir::Files),
              QStringList{"00000000-0000-4000-8000-000000000002"});
    // A true result means the time was not held and is now taken anew.
    EXPECT_TRUE(store->takeTime("key", now - 7200, Store::Signer::known)) << "an old time was forgotten";
    EXPECT_FALSE(store->takeTime("key", now, Store::Signer::known)) << "a recent time is still taken";
    // The store must still pass its own check after rows went from several tables in one run.
    EXPECT_EQ(store->integrityCheck(), "ok");
}

// A file in the packages folder of the data folder `data` without a
// record, last written `age` seconds ago.
void strayFile(const std::string& data, const std::string& id, std::int64_t age)
{
    const std::string path = data + "/packages/" + id;
    QFile stray(QString::fromStdString(path));
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.close();
    // Access and modification times both set to `age` seconds before now, so the file looks last
    // written that long ago.
    const timeval when{static_cast<time_t>(nowSeconds() - age), 0};
    const timeval times[2] = {when, when};
    ASSERT_EQ(::utimes(path.c_str(), times), 0);
}

TEST(JanitorTest, OnSharedRecordsAStrayFileGoesOnceItIsAnHourOld)
{
    test::PrivatePostgres postgres;
    ASSERT_TRUE(postgres.ready()) << postgres.why().toStdString();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string data = dir.path().toStdString() + "/data";
    std::string error;
    std::unique_ptr<Blobs> blobs = FileBlobs::open(data, &error, true);
    ASSERT_TRUE(blobs) << error;
    const auto store = PostgresStore::open(postgres.connection().toStdString(), &error);
    ASSERT_TRUE(store) << error;
    const std::string old = "00000000-0000-4000-8000-0000000000a1";
    const std::string young = "00000000-0000-4000-8000-0000000000a2";
    // 7200 seconds is past the hour and 60 is not, so removeStrays takes only the old file.
    ASSERT_NO_FATAL_FAILURE(strayFile(data, old, 7200));
    // Another instance may be between keeping this one and its record.
    ASSERT_NO_FATAL_FAILURE(strayFile(data, young, 60));

    Janitor janitor(*store, *blobs, std::chrono::seconds(30 * 86'400), std::chrono::seconds(600));
    janitor.removeStrays();
    const QString packages = QString::fromStdString(data + "/packages");
    EXPECT_EQ(QDir(packages).entryList(QDir::Files), QStringList{QString::fromStdString(young)});
    // An hour on (its time set back as an hour would leave it), a run of
    // the running service takes it.
    ASSERT_NO_FATAL_FAILURE(strayFile(data, young, 3700));
    janitor.runOnce();
    // No file is left, since neither stray ever had a record in the store.
    EXPECT_EQ(QDir(packages).entryList(QDir::Files), QStringList());
}

} // namespace
} // namespace tolvan::server
