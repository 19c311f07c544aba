// The statistics page on a real X server: its pictures from the server in
// both palettes and both interface languages, with ordinary totals and with
// totals far beyond any real use; and "Share…" handing the picture to a file
// manager on the session's private bus.
#include "settings/StatisticsPage.h"

#include "SettingsFixture.h"
#include "stats/StatsCard.h"
#include "core/Translations.h"
#include "support/FakeFileManager.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"
#include "support/WaitUntil.h"
#include "support/WindowShot.h"

#include <QDBusConnection>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWindow>

namespace tolvan::test {
namespace {

class StatisticsPageDesktopTest : public SettingsFixture {
protected:
    void SetUp() override
    {
        if (!inDesktopSession())
            GTEST_SKIP() << "runs inside tests/support/desktop-session";
    }

    // A store over a Stats.json holding one day, today, with these members.
    std::unique_ptr<StatsStore> storeWith(const QJsonObject& today)
    {
        const QString path = dir.filePath(QStringLiteral("Tolvan/Stats.json"));
        QFile::remove(path);
        const QString key = StatsStore::key(QDateTime::currentDateTime());
        writeFile(path, QJsonDocument(QJsonObject{{"days", QJsonObject{{key, today}}}}).toJson());
        return std::make_unique<StatsStore>(path, [] { return QDateTime::currentDateTime(); });
    }
};

TEST_F(StatisticsPageDesktopTest, PicturesFromTheServer)
{
    const QPalette before = QApplication::palette();
    prefs.setModeRaw(QStringLiteral("build"));
    const QJsonObject ordinary{{"shots", 148}, {"areas", 231}, {"chars", 5230}, {"tokensSaved", 412345},
                               {"secondsSaved", 5400.0}, {"secrets", 1}, {"series", 12}};
    // Far beyond any real use: the texts must still fit.
    const double quadrillion = 1e15;
    const QJsonObject huge{{"shots", quadrillion}, {"areas", quadrillion},   {"chars", quadrillion},
                           {"tokensSaved", quadrillion}, {"secondsSaved", 1e9}, {"secrets", quadrillion},
                           {"series", quadrillion}, {"edits", quadrillion}};
    struct Case {
        const char* name;
        bool dark;
        AppLanguage language;
        QJsonObject today;
    };
    const Case cases[] = {
        {"stats-light-en", false, AppLanguage::english, ordinary},
        {"stats-dark-en-huge", true, AppLanguage::english, huge},
        {"stats-light-ru-huge", false, AppLanguage::russian, huge},
        {"stats-dark-ru", true, AppLanguage::russian, ordinary},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        installTranslations(*QCoreApplication::instance(), c.language);
        QApplication::setPalette(settingsPalette(c.dark));
        const std::unique_ptr<StatsStore> store = storeWith(c.today);
        SettingsView::Sources s = sources();
        s.stats = store.get();
        SettingsView view(s, SettingsView::Page::stats);
        view.setAutoFillBackground(true);
        view.show();
        ASSERT_TRUE(waitUntil([&] { return view.windowHandle() && view.windowHandle()->isExposed(); }));
        waitUntil([] { return false; }, 200);
        auto* page = qobject_cast<StatisticsPage*>(view.content());
        ASSERT_TRUE(page);
        ASSERT_TRUE(page->card());
        // The top of the page, then scrolled to its end.
        const WindowShot top = WindowShot::take(view, QString::fromLatin1(c.name));
        EXPECT_FALSE(top.blank());
        view.detail()->verticalScrollBar()->setValue(view.detail()->verticalScrollBar()->maximum());
        waitUntil([] { return false; }, 200);
        const WindowShot end = WindowShot::take(view, QString::fromLatin1(c.name) + QStringLiteral("-end"));
        EXPECT_FALSE(end.blank());
        expectTextsFit(view);
        expectControls(*page, {QStringLiteral("statsPeriod"), QStringLiteral("statsTiles"),
                               QStringLiteral("statsPreview"), QStringLiteral("statsShare"),
                               QStringLiteral("statsCopy"), QStringLiteral("shareStats")});
        // Every tile's number is shown whole, smaller where it must be.
        for (QWidget* tile : page->tiles()) {
            auto* value = tile->findChild<QLabel*>(QStringLiteral("tileValue"));
            EXPECT_FALSE(value->text().contains(QChar(0x2026))) << value->text().toStdString();
            EXPECT_LE(value->fontMetrics().horizontalAdvance(value->text()), value->width())
                << value->text().toStdString();
        }
        EXPECT_EQ(page->tiles().size(), c.today.contains("edits") ? 7 : 6);
    }
    installTranslations(*QCoreApplication::instance(), AppLanguage::english);
    QApplication::setPalette(before);
}

TEST_F(StatisticsPageDesktopTest, ShotsTakenWhileThePageIsOpenShowTheirNumbers)
{
    const std::unique_ptr<StatsStore> store = storeWith({});
    SettingsView::Sources s = sources();
    s.stats = store.get();
    SettingsView view(s, SettingsView::Page::stats);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return view.windowHandle() && view.windowHandle()->isExposed(); }));
    auto* page = qobject_cast<StatisticsPage*>(view.content());
    ASSERT_TRUE(page);
    page->setPeriod(StatsStore::Period::today);
    store->addShot(1, 1800, 9.5, 0);
    store->addShot(2, 2600, 14.0, 0);
    ASSERT_TRUE(waitUntil([&] { return page->card() && page->tiles().size() >= 4; }));
    ASSERT_TRUE(waitUntil([&] {
        auto* value = page->tiles().value(0)->findChild<QLabel*>(QStringLiteral("tileValue"));
        return value && value->text() == QStringLiteral("2");
    }));
    const QImage card = page->card()->image;
    card.save(WindowShot::outputFolder() + QStringLiteral("/stats-card-two-shots.png"));
    // The number is on the picture: a third shot changes only the first
    // cell of the grid, in the left column of its lower half.
    const StatsStore::Totals two = store->totals(StatsStore::Period::today);
    StatsStore::Totals three = two;
    three.shots = 3;
    const QImage sign = card.copy(0, 0, 2, 2);
    const QImage before = StatsCard::paint(two, StatsStore::Period::today, sign);
    const QImage after = StatsCard::paint(three, StatsStore::Period::today, sign);
    ASSERT_EQ(before.size(), after.size());
    QRect changed;
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x)
            if (before.pixel(x, y) != after.pixel(x, y))
                changed |= QRect(x, y, 1, 1);
    ASSERT_FALSE(changed.isEmpty());
    EXPECT_GT(changed.top(), before.height() / 2);
    EXPECT_LT(changed.right(), before.width() / 3);
    EXPECT_GT(changed.width(), 20);
    view.detail()->verticalScrollBar()->setValue(view.detail()->verticalScrollBar()->maximum());
    waitUntil([] { return false; }, 200);
    WindowShot::take(view, QStringLiteral("stats-two-shots-end"));
}

TEST_F(StatisticsPageDesktopTest, ShareShowsThePictureInTheFileManager)
{
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
    FakeFileManager manager;
    ASSERT_TRUE(manager.registered());
    const std::unique_ptr<StatsStore> store = storeWith({{"shots", 3}});
    StatisticsPage page(*store, prefs);
    page.show();
    ASSERT_TRUE(page.card());
    page.shareButton()->click();
    EXPECT_TRUE(waitUntil([&] { return !manager.shown.isEmpty(); }));
    EXPECT_EQ(manager.shown, QStringList{QUrl::fromLocalFile(page.card()->path).toString(QUrl::FullyEncoded)});
}

} // namespace
} // namespace tolvan::test
