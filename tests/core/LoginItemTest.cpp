#include "core/LoginItem.h"

#include "core/Preferences.h"
#include "support/LogCapture.h"
#include "support/WaitUntil.h"


#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace tolvan;
using tolvan::test::LogCapture;
using tolvan::test::waitUntil;

namespace {

class LoginItemTest : public ::testing::Test {
protected:
    LoginItem::Place place(const QString& executable)
    {
        return {dir.filePath("config/autostart/tolvan.desktop"), executable, dir.filePath("prefix/bin")};
    }
    LoginItem::Place installed() { return place(dir.filePath("prefix/bin/tolvan")); }

    QString offered() const
    {
        return QSettings(preferences.fileName(), QSettings::IniFormat).value("loginItemOffered").toString();
    }

    QTemporaryDir dir;
    Preferences preferences{dir.filePath("config/Tolvan/Tolvan.conf")};
};

} // namespace

TEST_F(LoginItemTest, AnUninstalledCopyWritesNothing)
{
    for (const QString& where : {dir.filePath("Downloads/tolvan"), dir.filePath("prefix/bin/sub/tolvan"),
                                 dir.filePath("prefix/binary/tolvan")}) {
        SCOPED_TRACE(where.toStdString());
        LogCapture log;
        LoginItem::applyDefaultOnce(preferences, place(where));
        EXPECT_FALSE(QFileInfo::exists(place(where).file));
        EXPECT_EQ(offered(), "");
        EXPECT_TRUE(log.entries().isEmpty());
    }
}

TEST_F(LoginItemTest, FirstInstalledLaunchRegistersOnceAndOffStaysOff)
{
    LogCapture log;
    LoginItem::applyDefaultOnce(preferences, installed());
    EXPECT_TRUE(LoginItem::isEnabled(installed()));
    EXPECT_EQ(offered(), "true");
    EXPECT_EQ(log.entries(), QStringList({"INFO settings: open at login → true"}));

    // The user switches it off in the settings; later launches leave it off.
    LoginItem::set(false, installed());
    EXPECT_FALSE(QFileInfo::exists(installed().file));
    LoginItem::applyDefaultOnce(preferences, installed());
    EXPECT_FALSE(LoginItem::isEnabled(installed()));
    EXPECT_EQ(log.entries(), QStringList({"INFO settings: open at login → true", "INFO settings: open at login → false"}));
}

TEST_F(LoginItemTest, AnEntryAlreadyThereOnlySetsTheKey)
{
    QDir().mkpath(QFileInfo(installed().file).absolutePath());
    QFile file(installed().file);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Desktop Entry]\nType=Application\nName=Mine\nExec=/opt/custom\n");
    file.close();

    LogCapture log;
    LoginItem::applyDefaultOnce(preferences, installed());
    EXPECT_EQ(offered(), "true");
    EXPECT_TRUE(log.entries().isEmpty());
    QFile again(installed().file);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_TRUE(again.readAll().contains("Name=Mine"));
}

TEST_F(LoginItemTest, HiddenEntryCountsAsOff)
{
    QDir().mkpath(QFileInfo(installed().file).absolutePath());
    QFile file(installed().file);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Desktop Entry]\nType=Application\nHidden=true\n[Desktop Action x]\nHidden=false\n");
    file.close();
    EXPECT_FALSE(LoginItem::isEnabled(installed()));

    LoginItem::applyDefaultOnce(preferences, installed());
    EXPECT_TRUE(LoginItem::isEnabled(installed()));
}

TEST_F(LoginItemTest, AFailedRegistrationIsLoggedAndNotRetried)
{
    // A file where the autostart folder should be.
    QDir().mkpath(dir.filePath("config"));
    QFile blocker(dir.filePath("config/autostart"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    LogCapture log;
    LoginItem::applyDefaultOnce(preferences, installed());
    const QStringList entries = log.entries();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_TRUE(entries[0].startsWith("ERROR settings: open at login → true failed: ")) << entries[0].toStdString();
    EXPECT_EQ(offered(), "true");
    LoginItem::applyDefaultOnce(preferences, installed());
    EXPECT_EQ(log.entries().size(), 1);
}

TEST(LoginItemExec, ArgumentsAreWrittenByTheDesktopEntryRules)
{
    const std::pair<QString, QString> cases[] = {
        {"/usr/bin/tolvan", "/usr/bin/tolvan"},
        {"/home/a b/tolvan", "\"/home/a b/tolvan\""},
        {"/home/a/100%/tolvan", "/home/a/100%%/tolvan"},
        {"/home/say \"hi\"/tolvan", "\"/home/say \\\\\"hi\\\\\"/tolvan\""},
        {"/home/$x/`y`/tolvan", "\"/home/\\\\$x/\\\\`y\\\\`/tolvan\""},
        {"/home/back\\slash", "\"/home/back\\\\\\\\slash\""},
        {"/home/it's", "\"/home/it's\""},
    };
    for (const auto& [path, written] : cases)
        EXPECT_EQ(LoginItem::execArgument(path), written) << path.toStdString();
}

// GLib's launcher reads the entry as desktops do: the program at an awkward
// path must really start. ("%" is left out here: GLib looks for the program
// before it turns "%%" back into "%", so it cannot start such a path at all;
// the table above holds the written form the desktop-entry rules give.)
TEST(LoginItemExec, ADesktopLauncherStartsTheProgramAtAnAwkwardPath)
{
    const QString gio = QStandardPaths::findExecutable("gio");
    if (gio.isEmpty())
        GTEST_SKIP() << "gio (libglib2.0-bin) is not installed";
    QTemporaryDir dir;
    const QString folder = dir.filePath("my \"odd\" folder $HOME `x` it's \\ here");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString program = folder + "/tolvan";
    const QString marker = dir.filePath("started");
    QFile script(program);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\necho \"$0\" > '" + marker.toUtf8() + "'\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const LoginItem::Place place{dir.filePath("autostart/tolvan.desktop"), program, QString()};
    LoginItem::set(true, place);
    ASSERT_TRUE(LoginItem::isEnabled(place));

    QProcess launch;
    launch.start(gio, {"launch", place.file});
    ASSERT_TRUE(launch.waitForFinished(10000));
    EXPECT_EQ(launch.exitCode(), 0) << launch.readAllStandardError().toStdString();
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(marker).size() > 0; }, 10000));
    QFile started(marker);
    ASSERT_TRUE(started.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(started.readAll()).trimmed(), program);
}
