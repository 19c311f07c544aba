#include "foundation/LocalFile.h"

#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace tolvan;

// Whether a write lands inside a folder is judged on the real path of every
// folder on the way, not only on the last name.
TEST(LocalFileTest, WritesInsideJudgesEveryFolderOnTheWay)
{
    QTemporaryDir temp;
    QTemporaryDir elsewhere;
    ASSERT_TRUE(temp.isValid() && elsewhere.isValid());
    const QString project = temp.path() + "/project";
    ASSERT_TRUE(QDir().mkpath(project + "/real/deeper"));
    test::writeFile(project + "/real/file", "x");
    test::writeFile(elsewhere.path() + "/victim", "x");
    ASSERT_TRUE(QFile::link(elsewhere.path(), project + "/out"));
    ASSERT_TRUE(QFile::link(project + "/real", project + "/in"));
    ASSERT_TRUE(QFile::link(elsewhere.path() + "/victim", project + "/real/fileOut"));
    ASSERT_TRUE(QFile::link(elsewhere.path() + "/absent", project + "/dangling"));
    ASSERT_TRUE(QFile::link(project + "/loop", project + "/loop"));
    ASSERT_TRUE(QFile::link(temp.path(), project + "/up"));

    const struct {
        const char* relative;
        bool inside;
    } cases[] = {
        {"real/file", true},
        {"real/new/folders/file", true},     // made as real folders inside
        {"in/file", true},                   // a link that stays inside
        {"in/deeper/new", true},
        {"out/file", false},                 // a linked folder leading out
        {"out/new/folders/file", false},
        {"real/fileOut", false},             // the last name a link out
        {"dangling", false},
        {"loop", false},
        {"up/project/real/file", true},      // out and back in again
        {"up/other", false},
        {"real/../../escape", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LocalFile::writesInside(project, project + '/' + c.relative), c.inside) << c.relative;
    EXPECT_FALSE(LocalFile::writesInside(temp.path() + "/gone", temp.path() + "/gone/file"));
}

// A read sets aside no more than the file holds: a small file is read whole
// under any limit, and one past the limit is refused, without room for the
// limit taken (a limit of a terabyte could not be; tens of megabytes for
// each small file cost seconds on a busy machine).
TEST(LocalFileTest, ReadTakesRoomForTheFileNotForTheLimit)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString path = temp.path() + "/session.json";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(100'000, 'x'));
    file.close();
    const qint64 terabyte = qint64(1) << 40;
    const std::optional<QByteArray> read = LocalFile::read(path, terabyte);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->size(), 100'000);
    EXPECT_EQ(LocalFile::read(path, 100'000).value_or(QByteArray()).size(), 100'000);
    EXPECT_FALSE(LocalFile::read(path, 99'999));
}
