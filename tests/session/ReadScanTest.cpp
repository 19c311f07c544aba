// The look for a read session among the project's session folders, over
// real folders: what counts as read, and folders that cannot be listed.
#include "session/ReadScan.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

using namespace tolvan;

namespace {

class ReadScanTest : public ::testing::Test {
protected:
    QString root() const { return dir.filePath(".screenshots"); }
    // A session folder, optionally with a .read file.
    void session(const QString& name, bool read) const
    {
        ASSERT_TRUE(QDir().mkpath(root() + "/" + name));
        if (read)
            touch(root() + "/" + name + "/.read");
    }
    static void touch(const QString& path)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("image: 1\n");
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(ReadScanTest, AnySessionWithAReadMarkCounts)
{
    EXPECT_FALSE(ReadScan::anyMarked(root())) << "no folder";
    session("2026-05-01_10-00-00", false);
    touch(root() + "/.read"); // a mark beside the sessions is no session's
    touch(root() + "/notes.txt");
    EXPECT_FALSE(ReadScan::anyMarked(root()));

    session("line\nbreak", true);
    EXPECT_TRUE(ReadScan::anyMarked(root()));
}

TEST_F(ReadScanTest, AReadFolderOrLinkCountsAsAMarkToo)
{
    ASSERT_TRUE(QDir().mkpath(root() + "/a/.read"));
    EXPECT_TRUE(ReadScan::anyMarked(root()));

    ASSERT_TRUE(QDir(root()).removeRecursively());
    session("b", false);
    ASSERT_TRUE(QFile::link("/nonexistent", root() + "/b/.read"));
    EXPECT_TRUE(ReadScan::anyMarked(root()));
}

TEST_F(ReadScanTest, FolderThatCannotBeListedHoldsNone)
{
    touch(root()); // a file where the folder should be
    EXPECT_FALSE(ReadScan::anyMarked(root()));
    ASSERT_TRUE(QFile::remove(root()));
    ASSERT_TRUE(QFile::link(dir.filePath("gone"), root()));
    EXPECT_FALSE(ReadScan::anyMarked(root()));
    EXPECT_FALSE(ReadScan::anyMarked(QString()));

    // Without the right to list it (root may list anything).
    ASSERT_TRUE(QFile::remove(root()));
    session("a", true);
    ASSERT_TRUE(QFile::setPermissions(root(), QFileDevice::Permissions()));
    if (::geteuid() != 0) {
        EXPECT_FALSE(ReadScan::anyMarked(root()));
    }
    QFile::setPermissions(root(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST_F(ReadScanTest, FindsTheOneReadSessionAmongThousands)
{
    for (int i = 0; i < 2000; ++i)
        ASSERT_TRUE(QDir().mkpath(root() + QStringLiteral("/s%1").arg(i)));
    EXPECT_FALSE(ReadScan::anyMarked(root()));
    touch(root() + "/s1234/.read");
    EXPECT_TRUE(ReadScan::anyMarked(root()));
}
