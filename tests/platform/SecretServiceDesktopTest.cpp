// The Secret Service keyring against the desktop session's real, unlocked
// gnome-keyring.
#include "platform/FileKeyring.h"
#include "platform/SecretServiceKeyring.h"
#include "platform/SystemKeyring.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QUuid>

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

} // namespace
