#include "stats/StatsCard.h"

#include "core/AppLanguage.h"
#include "support/LogCapture.h"
#include "support/ScopedEnv.h"
#include "support/TestFiles.h"
#include "ui/Symbols.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

using namespace tolvan;
using namespace tolvan::test;

namespace {

// The program's sign the card shows where the desktop has no icon for it.
QImage appSign()
{
    return Symbols::glyph(QStringLiteral("viewfinder"), StatsCard::iconSide, Qt::white, StatsCard::scale);
}

using Item = StatsCard::Item;
using Period = StatsStore::Period;

// The interface language for one test, put back afterwards.
struct Language {
    explicit Language(const char* code) { setLoadedAppLanguage(QString::fromLatin1(code)); }
    ~Language() { setLoadedAppLanguage(before); }
    QString before = loadedAppLanguage();
};

TEST(StatsCardTest, ItemsFollowTheCounts)
{
    const Language english("en");
    struct Case {
        const char* name;
        StatsStore::Totals totals;
        QList<Item> items;
    };
    const Case cases[] = {
        {"nothing counted",
         {},
         {{"0", "screenshots taken"}, {"0", "characters spoken"}, {"≈ 0", "tokens saved"}}},
        // The series open the second row; the areas are never on the card.
        {"series, no secrets or edits",
         {.shots = 4, .areas = 9, .chars = 120, .tokensSaved = 12345, .series = 2},
         {{"4", "screenshots taken"},
          {"120", "characters spoken"},
          {"≈ 12.3K", "tokens saved"},
          {"2", "series sent to the agent"}}},
        {"everything",
         {.shots = 1, .chars = 2, .tokensSaved = 9999, .secrets = 3, .series = 4, .edits = 5},
         {{"1", "screenshots taken"},
          {"2", "characters spoken"},
          {"≈ 9,999", "tokens saved"},
          {"3", "keys and passwords hidden"},
          {"4", "series sent to the agent"},
          {"5", "edits from reviewers"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StatsCard::items(c.totals), c.items);
    }
    const Language russian("ru");
    EXPECT_EQ(StatsCard::items({.shots = 9999}).value(0).value, QStringLiteral("9\u00a0999"));
}

class StatsCardFiles : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString runtime = dir.filePath(QStringLiteral("runtime"));
    QString cache = dir.filePath(QStringLiteral("cache"));
    ScopedEnv runtimeEnv{"XDG_RUNTIME_DIR", runtime.toUtf8()};
    ScopedEnv cacheEnv{"XDG_CACHE_HOME", cache.toUtf8()};

    StatsCardFiles()
    {
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
};

TEST_F(StatsCardFiles, WritesOnePrivatePictureThatTheNextRenderingReplaces)
{
    const auto first = StatsCard::render({}, Period::week, appSign());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->path, runtime + QStringLiteral("/Tolvan/Tolvan-stats.png"));
    EXPECT_EQ(first->image.size(), QSize(2400, 1260));
    EXPECT_EQ(first->image.devicePixelRatio(), 2.0);
    EXPECT_EQ(modeOf(first->path), 0600u);
    EXPECT_EQ(modeOf(runtime + QStringLiteral("/Tolvan")), 0700u);

    const auto second =
        StatsCard::render({.shots = 7, .tokensSaved = 12345, .seconds = 5000}, Period::today, appSign());
    ASSERT_TRUE(second);
    EXPECT_EQ(second->path, first->path);
    EXPECT_EQ(QDir(runtime + QStringLiteral("/Tolvan")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("Tolvan-stats.png")});
    QImage onDisk;
    ASSERT_TRUE(onDisk.loadFromData(contents(second->path), "PNG"));
    EXPECT_EQ(onDisk.size(), QSize(2400, 1260));
    EXPECT_EQ(onDisk.convertToFormat(QImage::Format_ARGB32), second->image.convertToFormat(QImage::Format_ARGB32));
    EXPECT_NE(onDisk.convertToFormat(QImage::Format_ARGB32), first->image.convertToFormat(QImage::Format_ARGB32));
}

// A link planted where the picture or its folder goes is never written
// through: the picture replaces a link at its own name, and a folder that is
// a link (or is open to others, or is no folder) is passed over for the
// cache folder.
TEST_F(StatsCardFiles, PlantedLinksAreNeverFollowed)
{
    const QString victim = dir.filePath(QStringLiteral("elsewhere/keep.txt"));
    writeFile(victim, "not a picture");
    const QString elsewhere = QFileInfo(victim).absolutePath();
    const QString folder = runtime + QStringLiteral("/Tolvan");
    const QString inCache = cache + QStringLiteral("/Tolvan/Tolvan-stats.png");
    struct Case {
        const char* name;
        std::function<void()> plant;
        QString expected;
    };
    const Case cases[] = {
        {"link at the picture's name",
         [&] {
             QDir().mkpath(folder);
             QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
             ASSERT_TRUE(QFile::link(victim, folder + QStringLiteral("/Tolvan-stats.png")));
         },
         folder + QStringLiteral("/Tolvan-stats.png")},
        {"dangling link at the picture's name",
         [&] {
             QDir().mkpath(folder);
             ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("made-by-us.png")),
                                     folder + QStringLiteral("/Tolvan-stats.png")));
         },
         folder + QStringLiteral("/Tolvan-stats.png")},
        {"the folder is a link", [&] { ASSERT_TRUE(QFile::link(elsewhere, folder)); }, inCache},
        {"the folder is open to others",
         [&] {
             QDir().mkpath(folder);
             ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::Permissions(0x7777)));
         },
         inCache},
        {"a file holds the folder's name", [&] { writeFile(folder, "x"); }, inCache},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(folder);
        QDir(folder).removeRecursively();
        QDir(cache).removeRecursively();
        c.plant();
        const auto picture = StatsCard::render({}, Period::all, appSign());
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->path, c.expected);
        EXPECT_FALSE(QFileInfo(picture->path).isSymLink());
        EXPECT_EQ(modeOf(picture->path), 0600u);
        EXPECT_EQ(contents(victim), "not a picture");
        EXPECT_EQ(QDir(elsewhere).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("keep.txt")});
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("made-by-us.png"))));
    }
}

TEST_F(StatsCardFiles, WithoutAUsableRuntimeFolderThePictureGoesToTheCache)
{
    const QString missing = dir.filePath(QStringLiteral("missing-runtime"));
    for (const QString& value : {QString(), QStringLiteral("relative/run"), missing}) {
        SCOPED_TRACE(value.toStdString());
        const ScopedEnv unset("XDG_RUNTIME_DIR", value.toUtf8());
        const auto picture = StatsCard::render({}, Period::week, appSign());
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->path, cache + QStringLiteral("/Tolvan/Tolvan-stats.png"));
        EXPECT_FALSE(QFileInfo::exists(missing));
    }
}

TEST_F(StatsCardFiles, NoPrivateFolderMeansNoPictureAndALogLine)
{
    writeFile(runtime + QStringLiteral("/Tolvan"), "x");
    writeFile(cache + QStringLiteral("/Tolvan"), "x");
    const LogCapture log;
    EXPECT_FALSE(StatsCard::render({}, Period::week, appSign()));
    const QStringList entries = log.entries();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_TRUE(entries[0].startsWith(QStringLiteral("ERROR app: stats picture not written: "))) << entries[0].toStdString();
}

} // namespace
