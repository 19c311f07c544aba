#include "platform/FileKeyring.h"
#include "platform/SystemKeyring.h"
#include "support/RefusingKeyring.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace tolvan;
using Status = Keyring::Status;
using tolvan::test::modeOf;

namespace {

const QString service = QStringLiteral("app.tolvan.linux.identity");

// Every byte value, zeros included: items are raw keys, not text.
QByteArray allBytes()
{
    QByteArray bytes(256, Qt::Uninitialized);
    for (int i = 0; i < 256; ++i)
        bytes[i] = char(i);
    return bytes;
}

class FileKeyringTest : public ::testing::Test {
protected:
    QTemporaryDir m_dir;
    QString folder() const { return m_dir.path() + "/Keyring"; }
};

TEST_F(FileKeyringTest, KeepsBinaryItemsInPrivateFiles)
{
    FileKeyring keyring(folder());
    EXPECT_EQ(keyring.read(service, "sign").error(), Status::itemNotFound);
    ASSERT_EQ(keyring.add(service, "sign", allBytes()), Status::success);
    EXPECT_EQ(keyring.read(service, "sign").value(), allBytes());
    // A new store over the same folder (a restart) reads the same item.
    EXPECT_EQ(FileKeyring(folder()).read(service, "sign").value(), allBytes());

    const QString path = keyring.itemPath(service, "sign");
    EXPECT_EQ(path, folder() + "/app.tolvan.linux.identity/sign");
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(modeOf(folder()), 0700u);
    EXPECT_EQ(modeOf(folder() + "/" + service), 0700u);
    // No temporary file stays behind.
    EXPECT_EQ(QDir(folder() + "/" + service).entryList(QDir::Files | QDir::Hidden), QStringList{"sign"});
}

TEST_F(FileKeyringTest, NeverReplacesAnItem)
{
    FileKeyring keyring(folder());
    ASSERT_EQ(keyring.add(service, "seal", "first"), Status::success);
    EXPECT_EQ(keyring.add(service, "seal", "second"), Status::duplicateItem);
    EXPECT_EQ(keyring.read(service, "seal").value(), QByteArray("first"));
    EXPECT_EQ(QDir(folder() + "/" + service).entryList(QDir::Files | QDir::Hidden), QStringList{"seal"});
}

TEST_F(FileKeyringTest, RemovesItems)
{
    FileKeyring keyring(folder());
    ASSERT_EQ(keyring.add(service, "sign", "a"), Status::success);
    ASSERT_EQ(keyring.add(service, "seal", "b"), Status::success);
    EXPECT_EQ(keyring.remove(service, "sign"), Status::success);
    EXPECT_EQ(keyring.read(service, "sign").error(), Status::itemNotFound);
    EXPECT_EQ(keyring.read(service, "seal").value(), QByteArray("b"));
    EXPECT_EQ(keyring.remove(service, "sign"), Status::itemNotFound);
    // Once removed, an item can be made anew.
    EXPECT_EQ(keyring.add(service, "sign", "c"), Status::success);
    EXPECT_EQ(keyring.remove(service, "sign"), Status::success);
    EXPECT_EQ(keyring.remove(service, "seal"), Status::success);
    EXPECT_FALSE(QFileInfo::exists(folder() + "/" + service));
}

TEST_F(FileKeyringTest, SomethingElseAtAnItemsNameIsNeitherReadNorReplaced)
{
    // A folder where the item should be: fails for root too, unlike modes.
    FileKeyring keyring(folder());
    ASSERT_TRUE(QDir().mkpath(keyring.itemPath(service, "key")));
    EXPECT_EQ(keyring.read(service, "key").error(), Status::failed);
    EXPECT_NE(keyring.add(service, "key", "k"), Status::success);
    EXPECT_NE(keyring.remove(service, "key"), Status::success);
    EXPECT_TRUE(QFileInfo(keyring.itemPath(service, "key")).isDir());

    // A symbolic link is not followed.
    QFile target(m_dir.path() + "/elsewhere");
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.write("secret");
    target.close();
    ASSERT_TRUE(QFile::link(target.fileName(), keyring.itemPath(service, "sign")));
    EXPECT_EQ(keyring.read(service, "sign").error(), Status::failed);
    EXPECT_EQ(keyring.add(service, "sign", "k"), Status::duplicateItem);
}

TEST_F(FileKeyringTest, NamesThatAreNoPlainFileNamesAreRefused)
{
    FileKeyring keyring(folder());
    for (const QString& name : {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("a/b"),
                                QStringLiteral(".add-x"), QStringLiteral("nul\0x")}) {
        EXPECT_TRUE(keyring.itemPath(service, name).isEmpty()) << name.toStdString();
        EXPECT_EQ(keyring.add(service, name, "x"), Status::failed);
        EXPECT_EQ(keyring.add(name, "sign", "x"), Status::failed);
        EXPECT_EQ(keyring.read(service, name).error(), Status::failed);
    }
    EXPECT_FALSE(QFileInfo::exists(m_dir.path() + "/b"));
}

// The system keyring over two file stores: one stands in for the Secret
// Service, which the test switches on and off.
class SystemKeyringTest : public ::testing::Test {
protected:
    QTemporaryDir m_dir;
    FileKeyring m_secretsStore{m_dir.path() + "/secrets"};
    test::RefusingKeyring m_secrets{m_secretsStore};
    FileKeyring m_files{m_dir.path() + "/files"};
    bool m_running = false;
    SystemKeyring m_keyring{m_secrets, [this] { return m_running; }, m_files};
};

TEST_F(SystemKeyringTest, AnItemAddedWithoutSecretServiceIsReadOnceOneRuns)
{
    ASSERT_EQ(m_keyring.add(service, "sign", "from files"), Status::success);
    EXPECT_EQ(m_files.read(service, "sign").value(), QByteArray("from files"));

    m_running = true;
    EXPECT_EQ(m_keyring.read(service, "sign").value(), QByteArray("from files"));
    EXPECT_EQ(m_keyring.add(service, "sign", "second"), Status::duplicateItem);
    EXPECT_EQ(m_secretsStore.read(service, "sign").error(), Status::itemNotFound);
}

TEST_F(SystemKeyringTest, AddsGoToTheSecretServiceWhileItRuns)
{
    m_running = true;
    ASSERT_EQ(m_keyring.add(service, "seal", "secret"), Status::success);
    EXPECT_EQ(m_secretsStore.read(service, "seal").value(), QByteArray("secret"));
    EXPECT_EQ(m_files.read(service, "seal").error(), Status::itemNotFound);
    EXPECT_EQ(m_keyring.read(service, "seal").value(), QByteArray("secret"));
    EXPECT_EQ(m_keyring.add(service, "seal", "other"), Status::duplicateItem);
}

TEST_F(SystemKeyringTest, AKeyringThatCannotAnswerPreventsTheAdd)
{
    m_running = true;
    m_secrets.refuseReads(Status::denied);
    EXPECT_EQ(m_keyring.read(service, "sign").error(), Status::denied);
    EXPECT_EQ(m_keyring.add(service, "sign", "new"), Status::denied);
    EXPECT_EQ(m_files.read(service, "sign").error(), Status::itemNotFound);

    // A damaged file item blocks the add the same way.
    m_secrets.allow();
    ASSERT_TRUE(QDir().mkpath(m_files.itemPath(service, "key")));
    EXPECT_EQ(m_keyring.read(service, "key").error(), Status::failed);
    EXPECT_EQ(m_keyring.add(service, "key", "new"), Status::failed);
}

TEST_F(SystemKeyringTest, RemoveClearsBothStores)
{
    ASSERT_EQ(m_files.add(service, "sign", "a"), Status::success);
    ASSERT_EQ(m_secretsStore.add(service, "seal", "b"), Status::success);
    m_running = true;
    EXPECT_EQ(m_keyring.remove(service, "sign"), Status::success);
    EXPECT_EQ(m_keyring.remove(service, "seal"), Status::success);
    EXPECT_EQ(m_keyring.remove(service, "seal"), Status::itemNotFound);
    EXPECT_EQ(m_keyring.read(service, "sign").error(), Status::itemNotFound);
    EXPECT_EQ(m_keyring.read(service, "seal").error(), Status::itemNotFound);
}

} // namespace
