// The identity across a Secret Service that comes and goes, against the
// desktop session's real gnome-keyring.
#include "exchange/AtRest.h"
#include "exchange/DeviceKeys.h"
#include "exchange/Identity.h"
#include "platform/FileKeyring.h"
#include "platform/SecretServiceKeyring.h"
#include "platform/SystemKeyring.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <optional>

using namespace tolvan;
using Status = Keyring::Status;

namespace {

const QString service = QStringLiteral("app.tolvan.linux.identity");
const QString atRestService = QStringLiteral("app.tolvan.linux.atrest");

class IdentityDesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::inDesktopSession())
            GTEST_SKIP() << "needs the desktop session's keyring";
        clearSecrets();
    }
    void TearDown() override
    {
        if (test::inDesktopSession())
            clearSecrets();
    }
    void clearSecrets()
    {
        for (const char* account : {"sign", "seal"})
            m_secrets.remove(service, account);
        m_secrets.remove(atRestService, "key");
    }

    QTemporaryDir m_dir;
    FileKeyring m_files{m_dir.path() + "/Keyring"};
    SecretServiceKeyring m_secrets;
    SystemKeyring m_withoutBus{m_secrets, [] { return false; }, m_files};
    SystemKeyring m_withBus{m_secrets, &SecretServiceKeyring::isRunning, m_files};
};

TEST_F(IdentityDesktopTest, AnIdentityMadeWithoutSecretServiceStaysOnceOneRuns)
{
    DeviceKeys::shared().restart(m_withoutBus);
    const auto made = Identity::current();
    ASSERT_TRUE(made);
    EXPECT_EQ(m_files.read(service, "sign").value(), made->sign.raw());

    DeviceKeys::shared().restart(m_withBus);
    const auto restarted = Identity::current();
    ASSERT_TRUE(restarted);
    EXPECT_EQ(restarted->sign.publicKey(), made->sign.publicKey());
    EXPECT_EQ(restarted->seal.publicKey(), made->seal.publicKey());
    // No second key was added beside the first.
    EXPECT_EQ(m_secrets.read(service, "sign").error(), Status::itemNotFound);
    EXPECT_EQ(m_secrets.read(service, "seal").error(), Status::itemNotFound);
}

TEST_F(IdentityDesktopTest, WhileTheSecretServiceRunsTheIdentityLivesThere)
{
    DeviceKeys::shared().restart(m_withBus);
    const auto made = Identity::current();
    ASSERT_TRUE(made);
    EXPECT_EQ(m_secrets.read(service, "sign").value(), made->sign.raw());
    EXPECT_EQ(m_secrets.read(service, "seal").value(), made->seal.raw());
    EXPECT_EQ(m_files.read(service, "sign").error(), Status::itemNotFound);

    DeviceKeys::shared().restart(m_withBus);
    EXPECT_EQ(Identity::current()->sign.publicKey(), made->sign.publicKey());
}

// Work queued before a key is read (a store saving its tokens, say) runs
// after the read, not inside it, and finds the keyring answering: both keys
// are the ones the keyring holds, and the token is sealed under the at-rest
// key rather than written plain.
TEST_F(IdentityDesktopTest, KeysReadByQueuedWorkDuringAnotherReadAreTheStoredOnes)
{
    DeviceKeys::shared().restart(m_withBus);
    const auto made = Identity::current();
    const auto key = AtRest::key();
    ASSERT_TRUE(made && key);

    DeviceKeys::shared().restart(m_withBus); // a new process
    std::optional<std::optional<QString>> sealed;
    QMetaObject::invokeMethod(
        qApp, [&] { sealed = AtRest::sealForDisk("a-token"); }, Qt::QueuedConnection);
    const auto identity = Identity::current();
    EXPECT_FALSE(sealed) << "the queued work ran inside the read";
    ASSERT_TRUE(test::waitUntil([&] { return sealed.has_value(); }));
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->sign.publicKey(), made->sign.publicKey());
    ASSERT_TRUE(*sealed && (*sealed)->startsWith("sealed:v1:")) << sealed->value_or("none").toStdString();
    EXPECT_EQ(AtRest::key(), key);
    EXPECT_EQ(AtRest::open(**sealed), "a-token");
}

} // namespace
