// The Secret Service keyring against the desktop session's real, unlocked
// gnome-keyring.
#include "platform/FileKeyring.h"
#include "platform/SecretServiceKeyring.h"
#include "platform/SystemKeyring.h"
#include "support/SessionKeyring.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QUuid>

#include <future>
#include <optional>

using namespace tolvan;
using Status = Keyring::Status;

namespace {

class SecretServiceDesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::inDesktopSession())
            GTEST_SKIP() << "needs the desktop session's keyring";
        ASSERT_TRUE(SecretServiceKeyring::isRunning());
    }
    void TearDown() override
    {
        for (const char* account : {"sign", "seal"})
            m_secrets.remove(m_service, account);
    }

    // A service of this test's own, so runs never meet older items.
    const QString m_service = "app.tolvan.test." + QUuid::createUuid().toString(QUuid::WithoutBraces);
    SecretServiceKeyring m_secrets;
};

TEST_F(SecretServiceDesktopTest, BinaryItemsRoundTripAndAreNeverReplaced)
{
    QByteArray bytes(256, Qt::Uninitialized);
    for (int i = 0; i < 256; ++i)
        bytes[i] = char(255 - i);

    EXPECT_EQ(m_secrets.read(m_service, "sign").error(), Status::itemNotFound);
    ASSERT_EQ(m_secrets.add(m_service, "sign", bytes), Status::success);
    EXPECT_EQ(m_secrets.read(m_service, "sign").value(), bytes);
    EXPECT_EQ(m_secrets.add(m_service, "sign", QByteArray(32, 'x')), Status::duplicateItem);
    EXPECT_EQ(m_secrets.read(m_service, "sign").value(), bytes);
    // Another account of the same service is another item.
    EXPECT_EQ(m_secrets.read(m_service, "seal").error(), Status::itemNotFound);
}

TEST_F(SecretServiceDesktopTest, RemoveDeletesTheItem)
{
    ASSERT_EQ(m_secrets.add(m_service, "sign", "a"), Status::success);
    ASSERT_EQ(m_secrets.add(m_service, "seal", "b"), Status::success);
    EXPECT_EQ(m_secrets.remove(m_service, "sign"), Status::success);
    EXPECT_EQ(m_secrets.read(m_service, "sign").error(), Status::itemNotFound);
    EXPECT_EQ(m_secrets.read(m_service, "seal").value(), QByteArray("b"));
    EXPECT_EQ(m_secrets.remove(m_service, "sign"), Status::itemNotFound);
}

TEST_F(SecretServiceDesktopTest, TheSystemKeyringAddsToTheSecretServiceAndReadsBoth)
{
    QTemporaryDir dir;
    FileKeyring files(dir.path());
    ASSERT_EQ(files.add(m_service, "seal", "from files"), Status::success);
    SystemKeyring keyring(m_secrets, &SecretServiceKeyring::isRunning, files);

    ASSERT_EQ(keyring.add(m_service, "sign", "from secrets"), Status::success);
    EXPECT_EQ(m_secrets.read(m_service, "sign").value(), QByteArray("from secrets"));
    EXPECT_EQ(files.read(m_service, "sign").error(), Status::itemNotFound);
    EXPECT_EQ(keyring.read(m_service, "seal").value(), QByteArray("from files"));
    EXPECT_EQ(keyring.add(m_service, "seal", "again"), Status::duplicateItem);
    EXPECT_EQ(m_secrets.read(m_service, "seal").error(), Status::itemNotFound);

    EXPECT_EQ(keyring.remove(m_service, "sign"), Status::success);
    EXPECT_EQ(keyring.remove(m_service, "seal"), Status::success);
    EXPECT_EQ(keyring.read(m_service, "sign").error(), Status::itemNotFound);
    EXPECT_EQ(keyring.read(m_service, "seal").error(), Status::itemNotFound);
}

// A call runs no event loop while it waits: work queued before it runs after
// it, and finds the keyring free. Calls from another thread are answered too.
TEST_F(SecretServiceDesktopTest, QueuedWorkAndOtherThreadsReadTheItemToo)
{
    ASSERT_EQ(m_secrets.add(m_service, "sign", "the key"), Status::success);

    std::optional<std::expected<QByteArray, Status>> fromQueued;
    QMetaObject::invokeMethod(
        qApp, [&] { fromQueued = m_secrets.read(m_service, "sign"); }, Qt::QueuedConnection);
    const auto direct = m_secrets.read(m_service, "sign");
    EXPECT_FALSE(fromQueued) << "the queued work ran inside the read";
    ASSERT_TRUE(test::waitUntil([&] { return fromQueued.has_value(); }));
    EXPECT_EQ(direct.value_or("none"), "the key");
    EXPECT_EQ(fromQueued->value_or("none"), "the key");

    auto elsewhere = std::async(std::launch::async, [this] { return m_secrets.read(m_service, "sign"); });
    const auto meanwhile = m_secrets.read(m_service, "sign");
    EXPECT_EQ(elsewhere.get().value_or("none"), "the key");
    EXPECT_EQ(meanwhile.value_or("none"), "the key");
}

// An add whose caller stopped waiting, at any point of its read or write,
// never replaces what a later add found or wrote: the later add either finds
// the earlier item (which then stays) or writes its own (which then stays).
TEST_F(SecretServiceDesktopTest, AnAddThatTimedOutNeverReplacesALaterOne)
{
    for (const int ms : {0, 1, 2, 5, 10, 20, 50, 100}) {
        SCOPED_TRACE(ms);
        const QString account = QString("timed-out-%1").arg(ms);
        SecretServiceKeyring impatient{std::chrono::milliseconds(ms)};
        const Status first = impatient.add(m_service, account, "first");
        const Status second = m_secrets.add(m_service, account, "second");
        // Read after both calls ended: what stays.
        const QByteArray stored = m_secrets.read(m_service, account).value_or("none");
        if (first == Status::success) {
            EXPECT_EQ(second, Status::duplicateItem);
            EXPECT_EQ(stored, "first");
        } else {
            EXPECT_EQ(first, Status::unavailable);
            EXPECT_TRUE(second == Status::success || second == Status::duplicateItem) << int(second);
            EXPECT_EQ(stored, second == Status::success ? "second" : "first");
        }
        EXPECT_EQ(m_secrets.read(m_service, account).value_or("none"), stored);
        m_secrets.remove(m_service, account);
    }
}

// A fresh login leaves the login keyring locked. A call never asks the user
// to unlock it (a poll would put up a prompt at every pass, and hold every
// call behind it): a locked item reads as denied, which is neither missing
// nor a reason to write over it, and an add into the locked collection is
// denied too. unlock() alone asks, with one prompt, and answers without
// holding the thread.
TEST_F(SecretServiceDesktopTest, ALockedKeyringIsNeverUnlockedByACall)
{
    ASSERT_EQ(m_secrets.add(m_service, "sign", "kept"), Status::success);
    EXPECT_EQ(m_secrets.place(), Keyring::Place::open);
    struct Unlock {
        ~Unlock() { EXPECT_TRUE(test::SessionKeyring::unlock()); }
    } unlockAtTheEnd;
    ASSERT_TRUE(test::SessionKeyring::lock());
    EXPECT_EQ(m_secrets.place(), Keyring::Place::locked);
    const auto statusOf = [](const std::expected<QByteArray, Status>& read) {
        return read ? Status::success : read.error();
    };
    QObject context;
    {
        test::PromptDismisser dismisser;
        EXPECT_EQ(statusOf(m_secrets.read(m_service, "sign")), Status::denied);
        EXPECT_EQ(m_secrets.add(m_service, "sign", "new"), Status::denied);
        EXPECT_EQ(m_secrets.add(m_service, "seal", "new"), Status::denied) << "the collection is locked";
        EXPECT_EQ(m_secrets.remove(m_service, "sign"), Status::denied);
        // An account with no item is missing, locked keyring or not.
        EXPECT_EQ(statusOf(m_secrets.read(m_service, "seal")), Status::itemNotFound);

        // Two askers, one prompt; the answer comes to both.
        std::optional<bool> first, second;
        m_secrets.unlock({m_service}, &context, [&](bool unlocked) { first = unlocked; });
        m_secrets.unlock({m_service}, &context, [&](bool unlocked) { second = unlocked; });
        EXPECT_FALSE(first.has_value()) << "answered without waiting for the user";
        EXPECT_TRUE(test::waitUntil([&] { return first && second; }, 20000));
        EXPECT_EQ(first, false);
        EXPECT_EQ(second, false);
        EXPECT_EQ(dismisser.dismissed(), 1) << "one prompt, from unlock() only";
    }
    EXPECT_TRUE(test::SessionKeyring::isLocked());
    ASSERT_TRUE(test::SessionKeyring::unlock());
    EXPECT_EQ(m_secrets.place(), Keyring::Place::open);
    EXPECT_EQ(m_secrets.read(m_service, "sign").value_or("none"), "kept");
    // Nothing locked: answered at once, nobody asked.
    test::PromptDismisser dismisser;
    std::optional<bool> open;
    m_secrets.unlock({m_service}, &context, [&](bool unlocked) { open = unlocked; });
    EXPECT_EQ(open, true);
    EXPECT_EQ(dismisser.dismissed(), 0);
}

} // namespace
