#include "settings/StatisticsPage.h"

#include "core/AppLanguage.h"
#include "core/Preferences.h"
#include "support/LogCapture.h"
#include "support/ScopedEnv.h"
#include "support/TestFiles.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>

using namespace tolvan;
using namespace tolvan::test;

namespace {

using Period = StatsStore::Period;

// Receives what the page asks the desktop to open.
class Opener : public QObject {
    Q_OBJECT

public:
    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened.append(url); }
};

class StatisticsPageTest : public ::testing::Test {
protected:
    StatisticsPageTest()
    {
        setLoadedAppLanguage(QStringLiteral("en"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    ~StatisticsPageTest() override { setLoadedAppLanguage(language); }

    QString language = loadedAppLanguage();
    QTemporaryDir dir;
    QString runtime = dir.filePath(QStringLiteral("runtime"));
    ScopedEnv runtimeEnv{"XDG_RUNTIME_DIR", runtime.toUtf8()};
    ScopedEnv cacheEnv{"XDG_CACHE_HOME", dir.filePath(QStringLiteral("cache")).toUtf8()};
    Preferences prefs{dir.filePath(QStringLiteral("Tolvan.conf"))};
    QDateTime now = QDateTime(QDate(2025, 3, 14), QTime(11, 0));
    StatsStore store{dir.filePath(QStringLiteral("Tolvan/Stats.json")), [this] { return now; }};

    static QStringList texts(const StatisticsPage& page, const char* name)
    {
        QStringList list;
        for (QWidget* tile : page.tiles())
            list.append(tile->findChild<QLabel*>(QString::fromLatin1(name))->text());
        return list;
    }
};

TEST_F(StatisticsPageTest, OpensOnTheWeekWithItsPicture)
{
    StatisticsPage page(store, prefs);
    page.resize(633, 900);
    EXPECT_FALSE(page.card());
    page.show();
    EXPECT_EQ(page.period(), Period::week);
    EXPECT_EQ(page.periodButtons()->checkedButton()->text(), QStringLiteral("This week"));
    ASSERT_TRUE(page.card());
    EXPECT_TRUE(QFileInfo(page.card()->path).isFile());
    EXPECT_TRUE(page.preview()->isVisible());
    EXPECT_TRUE(page.shareButton()->isVisible());
    EXPECT_TRUE(page.copyButton()->isEnabled());
    EXPECT_EQ(page.copyButton()->text(), QStringLiteral("Copy picture"));
    // Nothing counted yet: the four tiles that are always there.
    EXPECT_EQ(texts(page, "tileValue"), (QStringList{"0", "0", "≈ 0", "≈ 1 min"}));
    EXPECT_EQ(texts(page, "tileTitle"),
              (QStringList{"Screenshots", "Characters said", "Tokens saved", "Time saved"}));
}

TEST_F(StatisticsPageTest, TilesFollowThePeriodsTotals)
{
    struct Case {
        const char* name;
        std::function<void(StatsStore&)> count;
        QStringList titles;
        QString firstDetail;
    };
    const Case cases[] = {
        {"one hidden secret",
         [](StatsStore& counted) { counted.addShot(1, 0, 0, 1); },
         {"Screenshots", "Characters said", "Tokens saved", "Time saved", "Keys and passwords hidden"},
         "Areas: 1"},
        // The areas are digits without grouping; the shots are grouped.
        {"many areas, series and edits",
         [this](StatsStore& counted) {
             for (int i = 0; i < 2; ++i)
                 counted.addShot(12345, 0, 0, 0);
             counted.addSeries(now);
             counted.addEdits(1);
         },
         {"Screenshots", "Characters said", "Tokens saved", "Time saved", "Series sent to the agent",
          "Edits from reviewers"},
         "Areas: 24690"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir fresh;
        StatsStore counted(fresh.filePath(QStringLiteral("Stats.json")), [this] { return now; });
        c.count(counted);
        StatisticsPage page(counted, prefs);
        page.resize(633, 900);
        page.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(texts(page, "tileTitle"), c.titles);
        EXPECT_EQ(texts(page, "tileDetail").value(0), c.firstDetail);
        const QList<QWidget*> tiles = page.tiles();
        // Two columns: an odd last tile stands alone at the left of its row.
        if (tiles.size() == 5) {
            EXPECT_EQ(tiles[4]->x(), tiles[0]->x());
            EXPECT_GT(tiles[4]->y(), tiles[3]->y());
        }
        EXPECT_EQ(tiles[1]->y(), tiles[0]->y());
        EXPECT_GT(tiles[1]->x(), tiles[0]->x());
    }
}

TEST_F(StatisticsPageTest, CopiesThePictureUntilTheNextRedraw)
{
    StatisticsPage page(store, prefs);
    page.show();
    ASSERT_TRUE(page.card());
    const LogCapture log;
    page.copyButton()->click();
    EXPECT_EQ(page.copyButton()->text(), QStringLiteral("Copied"));
    EXPECT_EQ(QApplication::clipboard()->mimeData()->data(QStringLiteral("image/png")), contents(page.card()->path));
    EXPECT_EQ(log.entries(), QStringList{QStringLiteral("INFO app: stats picture copied")});

    page.setPeriod(Period::month);
    EXPECT_EQ(page.copyButton()->text(), QStringLiteral("Copy picture"));
    page.copyButton()->click();
    ASSERT_EQ(page.copyButton()->text(), QStringLiteral("Copied"));
    // A shot saved while the page is open draws it again.
    store.addShot(2, 500, 40, 0);
    EXPECT_EQ(page.copyButton()->text(), QStringLiteral("Copy picture"));
    EXPECT_EQ(texts(page, "tileValue").value(0), QStringLiteral("1"));

    // A picture file that went away makes the button do nothing.
    QFile::remove(page.card()->path);
    const LogCapture quiet;
    page.copyButton()->click();
    EXPECT_EQ(page.copyButton()->text(), QStringLiteral("Copy picture"));
    EXPECT_TRUE(quiet.entries().isEmpty());
}

TEST_F(StatisticsPageTest, AHiddenPageDrawsNothingUntilShownAgain)
{
    StatisticsPage page(store, prefs);
    page.show();
    ASSERT_TRUE(page.card());
    const QString path = page.card()->path;
    page.hide();
    QFile::remove(path);
    store.addShot(1, 0, 0, 0);
    EXPECT_FALSE(QFileInfo::exists(path));
    page.show();
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(texts(page, "tileValue").value(0), QStringLiteral("1"));
}

TEST_F(StatisticsPageTest, WithoutAPictureTheTilesStayAndCopyingIsOff)
{
    writeFile(runtime + QStringLiteral("/Tolvan"), "x");
    writeFile(dir.filePath(QStringLiteral("cache/Tolvan")), "x");
    store.addShot(3, 0, 0, 0);
    StatisticsPage page(store, prefs);
    page.show();
    EXPECT_FALSE(page.card());
    EXPECT_FALSE(page.preview()->isVisible());
    EXPECT_FALSE(page.shareButton()->isVisible());
    EXPECT_FALSE(page.copyButton()->isEnabled());
    EXPECT_EQ(texts(page, "tileValue").value(0), QStringLiteral("1"));
}

TEST_F(StatisticsPageTest, ShareShowsThePictureFileAndTheSwitchIsTheSetting)
{
    Opener opener;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opener, "open");
    StatisticsPage page(store, prefs);
    page.show();
    ASSERT_TRUE(page.card());
    // No file manager answers here: its folder opens instead.
    page.shareButton()->click();
    EXPECT_TRUE(waitUntil([&] { return !opener.opened.isEmpty(); }));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    EXPECT_EQ(opener.opened, QList<QUrl>{QUrl::fromLocalFile(runtime + QStringLiteral("/Tolvan"))});

    EXPECT_TRUE(page.shareSwitch()->isChecked());
    page.shareSwitch()->click();
    EXPECT_FALSE(prefs.shareStats());
    prefs.setShareStats(true);
    EXPECT_TRUE(page.shareSwitch()->isChecked());
}

} // namespace

#include "StatisticsPageTest.moc"
