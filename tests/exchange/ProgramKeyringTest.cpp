// TOLVAN_KEYRING=file as two copies of the program on one desktop use it:
// each copy, with a home of its own, gets the file store under its own
// XDG_DATA_HOME and so an identity of its own, whichever family is loaded.
#include "exchange/DeviceKeys.h"
#include "exchange/Identity.h"
#include "platform/FileKeyring.h"
#include "platform/Platform.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace tolvan;

namespace {

// The fingerprint of the identity a fresh process would get in `home`.
QString fingerprintIn(const QString& home, Platform::Family family)
{
    test::ScopedEnv data("XDG_DATA_HOME", (home + "/data").toUtf8());
    test::ScopedEnv keyring("TOLVAN_KEYRING", QByteArray("file"));
    Platform::Choice choice = Platform::chooseFromEnvironment();
    EXPECT_TRUE(choice.fileKeyring);
    EXPECT_TRUE(choice.error.isEmpty()) << choice.error.toStdString();
    choice.family = family;
    const std::unique_ptr<Platform> platform = Platform::load(choice);
    Keyring& handed = platform->keyring();
    EXPECT_NE(dynamic_cast<FileKeyring*>(&handed), nullptr) << "the file store alone";
    DeviceKeys::shared().restart(handed);
    const std::optional<Identity> identity = Identity::current();
    EXPECT_TRUE(identity);
    // The keys lie in this home, nowhere else.
    EXPECT_TRUE(QFileInfo::exists(home + "/data/Tolvan/Keyring"));
    return identity ? Identity::fingerprint(identity->sign.publicKey()) : QString();
}

TEST(ProgramKeyringTest, TwoHomesGetTwoIdentitiesAndEachKeepsItsOwn)
{
    for (const Platform::Family family : {Platform::Family::null, Platform::Family::x11}) {
        SCOPED_TRACE(Platform::toString(family).toStdString());
        QTemporaryDir maker;
        QTemporaryDir reviewer;
        const QString first = fingerprintIn(maker.path(), family);
        const QString second = fingerprintIn(reviewer.path(), family);
        EXPECT_FALSE(first.isEmpty());
        EXPECT_NE(first, second);
        // A restart in the same home reads the same keys back.
        EXPECT_EQ(fingerprintIn(maker.path(), family), first);
    }
}

} // namespace
