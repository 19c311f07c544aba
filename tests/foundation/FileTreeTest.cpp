#include "foundation/FileTree.h"

#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

using namespace tolvan;

namespace {

class FileTreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_temp.isValid());
        // What the links lead to: a folder with files and a folder below.
        test::writeFile(outside("file"), "keep");
        test::writeFile(outside("deeper/file"), "keep too");
    }

    QString at(const QString& relative) const { return m_temp.path() + "/tree/" + relative; }
    QString outside(const QString& relative = {}) const { return m_temp.path() + "/outside/" + relative; }
    bool lost() const
    {
        return test::contents(outside("file")) != "keep" || test::contents(outside("deeper/file")) != "keep too";
    }
    static bool present(const QString& path) { return QFileInfo(path).exists() || QFileInfo(path).isSymLink(); }

    QTemporaryDir m_temp;
};

TEST_F(FileTreeTest, RemovesTheTreeAndNeverWhatItsLinksLeadTo)
{
    test::writeFile(at("a.png"), "x");
    test::writeFile(at("sub/deeper/b.md"), "x");
    ASSERT_TRUE(QFile::link(outside(), at("folderLink")));
    ASSERT_TRUE(QFile::link(outside(), at("sub/deeper/folderLink")));
    ASSERT_TRUE(QFile::link(outside("file"), at("sub/fileLink")));
    ASSERT_TRUE(QFile::link(outside("absent"), at("dangling")));
    ASSERT_TRUE(QFile::link(at("loop"), at("loop")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(at("pipe")).constData(), 0600), 0);

    EXPECT_TRUE(FileTree::remove(at("")));
    EXPECT_FALSE(present(m_temp.path() + "/tree"));
    EXPECT_FALSE(lost());
    // Nothing there, or no folder on the way, is success.
    EXPECT_TRUE(FileTree::remove(at("")));
    EXPECT_TRUE(FileTree::remove(at("gone/deeper")));
    test::writeFile(m_temp.path() + "/aFile", "x");
    EXPECT_TRUE(FileTree::remove(m_temp.path() + "/aFile/below"));
    EXPECT_TRUE(FileTree::remove(m_temp.path() + "/aFile"));
    EXPECT_FALSE(present(m_temp.path() + "/aFile"));
}

TEST_F(FileTreeTest, ALinkGivenItselfGoesAsALink)
{
    // Also when named with a trailing slash, which would mean the folder it
    // leads to.
    for (const char* name : {"link", "link/", "link//"}) {
        ASSERT_TRUE(QDir().mkpath(at("")));
        ASSERT_TRUE(QFile::link(outside(), at("link")));
        EXPECT_TRUE(FileTree::remove(at(name))) << name;
        EXPECT_FALSE(present(at("link"))) << name;
        EXPECT_FALSE(lost()) << name;
    }
    EXPECT_EQ(FileTree::remove(at(".")).error().value(), EINVAL);
    EXPECT_EQ(FileTree::remove(at("..")).error().value(), EINVAL);
    EXPECT_TRUE(QFileInfo(outside()).isDir());
}

TEST_F(FileTreeTest, AFailureIsToldAndStopsThere)
{
    // A folder that refuses: without permissions, or immutable for root,
    // who passes every permission.
    test::writeFile(at("locked/inner"), "x");
    ASSERT_TRUE(QFile::link(outside(), at("locked/link")));
    const QByteArray locked = QFile::encodeName(at("locked"));
    const bool root = ::geteuid() == 0;
    if (root ? QProcess::execute("chattr", {"+i", at("locked")}) != 0 : ::chmod(locked.constData(), 0) != 0)
        GTEST_SKIP() << "the folder cannot be locked here";
    const auto removed = FileTree::remove(at(""));
    if (root)
        QProcess::execute("chattr", {"-i", at("locked")});
    else
        ::chmod(locked.constData(), 0700);
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error().value(), root ? EPERM : EACCES);
    EXPECT_TRUE(QFileInfo::exists(at("locked/inner")));
    EXPECT_FALSE(lost());
}

} // namespace
