#include "core/StartupReport.h"

#include "core/AppLanguage.h"
#include "core/BuildInfo.h"
#include "core/PermissionWatcher.h"
#include "core/Preferences.h"
#include "platform/Platform.h"
#include "platform/SystemFacts.h"
#include "support/LogCapture.h"

#include "FakePermissionProbe.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace tolvan;
using tolvan::test::ManualClock;

namespace {

class StartupReportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QCoreApplication::setApplicationVersion("1.4.2");
        write("etc/os-release", "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n");
        write("proc/sys/kernel/osrelease", "6.1.0-18-amd64\n");
        write("sys/class/dmi/id/product_name", "ThinkPad X1 Carbon Gen 11\n");
    }
    void TearDown() override { QCoreApplication::setApplicationVersion(QString()); }

    void write(const QString& relative, const QByteArray& bytes)
    {
        const QString path = root.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    PermissionWatcher watcher(bool keys, bool screen)
    {
        auto probe = std::make_unique<FakePermissionProbe>();
        probe->keys = keys;
        probe->screen = screen;
        return PermissionWatcher(std::move(probe), preferences, clock);
    }

    QList<StartupReport::Line> report(const PermissionWatcher& permissions)
    {
        return StartupReport::lines(permissions, catalog, preferences, SystemFacts(root.path()));
    }

    QTemporaryDir root;
    QTemporaryDir config;
    Preferences preferences{config.filePath("Tolvan.conf")};
    ManualClock clock;
    StartupReport::Catalog catalog{{"claudeCode", "codex", "cursor", "chat"}, {"claude-full", "claude-economy", "gpt"}};
};

} // namespace

TEST_F(StartupReportTest, SixLinesWithDefaults)
{
    const PermissionWatcher permissions = watcher(true, true);
    const QList<StartupReport::Line> lines = report(permissions);
    ASSERT_EQ(lines.size(), 6);
    const QString build = BuildInfo::build(); // the commit and date, or the identifier given
    EXPECT_EQ(lines[0], StartupReport::Line(Log::Category::app,
                                            "=== Tolvan 1.4.2 (" + build
                                                + ") · Debian GNU/Linux 12 (bookworm) (6.1.0-18-amd64) · "
                                                  "ThinkPad X1 Carbon Gen 11 ==="));
    const QString system = QLocale::system().uiLanguages().value(0, "?");
    EXPECT_EQ(lines[1], StartupReport::Line(Log::Category::app, "language: loaded=" + loadedAppLanguage()
                                                                    + " setting=system system=" + system));
    EXPECT_EQ(lines[2], StartupReport::Line(Log::Category::app, "signature: none (Linux build)"));
    EXPECT_EQ(lines[3].first, Log::Category::app);
    EXPECT_EQ(lines[3].second, "bundle: " + Log::shortPath(QCoreApplication::applicationFilePath()));
    EXPECT_EQ(lines[4], StartupReport::Line(Log::Category::permissions,
                                            "accessibility=true screenRecording=true needsRelaunch=false"));
    EXPECT_EQ(lines[5], StartupReport::Line(Log::Category::settings,
                                            "trigger=doubleTap(rightCommand) agent=claudeCode preset=claude-full "
                                            "copyToClipboard=true chatOutput=textOnImage saveTo=~/Pictures/Tolvan"));
}

TEST_F(StartupReportTest, StoredValuesAndTheirFallbacks)
{
    struct Case {
        const char* name;
        std::function<void(Preferences&)> store;
        QString expected;
    };
    const Case cases[] = {
        {"chosen values",
         [](Preferences& p) {
             p.setTriggerKeyRaw("leftOption");
             p.setTriggerIsDoubleTap(false);
             p.setAgentRaw("codex");
             p.setPresetID("gpt");
             p.setCopyToClipboard(false);
             p.setChatOutputRaw("imageThenText");
             p.setSaveDirectoryPath("/srv/shots");
         },
         "trigger=singleTap(leftOption) agent=codex preset=gpt copyToClipboard=false chatOutput=imageThenText "
         "saveTo=/srv/shots"},
        {"unknown names",
         [](Preferences& p) {
             p.setTriggerKeyRaw("capsLock");
             p.setAgentRaw("notAnAgent");
             p.setPresetID("claude-huge");
             p.setChatOutputRaw("ImageOnly");
             p.setSaveDirectoryPath("");
         },
         "trigger=doubleTap(rightCommand) agent=claudeCode preset=claude-full copyToClipboard=true "
         "chatOutput=textOnImage saveTo="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        Preferences store(dir.filePath("Tolvan.conf"));
        c.store(store);
        const PermissionWatcher permissions = watcher(false, false);
        const auto lines = StartupReport::lines(permissions, catalog, store, SystemFacts(root.path()));
        ASSERT_EQ(lines.size(), 6);
        EXPECT_EQ(lines[5].second, c.expected);
        EXPECT_EQ(lines[4].second, "accessibility=false screenRecording=false needsRelaunch=false");
    }
}

TEST_F(StartupReportTest, MissingFactsLeaveGapsNotFailures)
{
    QCoreApplication::setApplicationVersion(QString());
    QTemporaryDir empty;
    const PermissionWatcher permissions = watcher(true, true);
    const auto lines = StartupReport::lines(permissions, catalog, preferences, SystemFacts(empty.path()));
    EXPECT_EQ(lines[0].second, "=== Tolvan ? (" + BuildInfo::build() + ") ·  () ·  ===");
}

TEST_F(StartupReportTest, TheBuildNamesItsCommitAndDate)
{
    // Configured in a git checkout: the commit and its date; elsewhere the
    // day of configuring. (Tests run on builds configured without an
    // identifier of their own.)
    const QString build = BuildInfo::build();
    static const QRegularExpression named(QStringLiteral("^([0-9a-f]{7,40}(-dirty)?|no commit) \\d{4}-\\d{2}-\\d{2}$"));
    EXPECT_TRUE(named.match(build).hasMatch()) << build.toStdString();
    const PermissionWatcher permissions = watcher(true, true);
    EXPECT_TRUE(report(permissions)[0].second.contains(" (" + build + ") · ")) << build.toStdString();
}

TEST_F(StartupReportTest, ControlCharactersCannotSplitTheLine)
{
    write("sys/class/dmi/id/product_name", "Evil\nINFO app: forged\n");
    const PermissionWatcher permissions = watcher(true, true);
    const QString first = report(permissions)[0].second;
    EXPECT_FALSE(first.contains('\n'));
    EXPECT_TRUE(first.endsWith("· EvilINFO app: forged ==="));
}

TEST_F(StartupReportTest, LanguageSettingIsShown)
{
    apply(AppLanguage::russian, preferences);
    const PermissionWatcher permissions = watcher(true, true);
    EXPECT_TRUE(report(permissions)[1].second.contains(" setting=russian "));
}

TEST_F(StartupReportTest, WriteLogsTheSixLines)
{
    const PermissionWatcher permissions = watcher(true, false);
    tolvan::test::LogCapture log;
    StartupReport::write(permissions, catalog, Platform::shared().systemFacts());
    const QStringList entries = log.entries();
    ASSERT_EQ(entries.size(), 6);
    EXPECT_TRUE(entries[0].startsWith("INFO app: === Tolvan 1.4.2 ("));
    EXPECT_EQ(entries[4], "INFO permissions: accessibility=true screenRecording=false needsRelaunch=false");
    EXPECT_TRUE(entries[5].startsWith("INFO settings: trigger="));
}
