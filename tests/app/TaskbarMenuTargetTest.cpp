// The taskbar menu: the actions written into the installed entry, and a
// pick handed on to the launcher.
#include "app/TaskbarMenuTarget.h"
#include "core/LoginItem.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace tolvan;
using namespace tolvan::test;

namespace {

// The entry as the installation writes it (resources/tolvan.desktop with
// the installed program's path).
QByteArray installed(const QString& program)
{
    return "[Desktop Entry]\nType=Application\nName=Tolvan\nGenericName=Screenshot for coding agents\n"
           "Comment=Shoot an area of the screen and hand it to your coding agent\nExec=\""
        + program.toUtf8()
        + "\" %U\nIcon=tolvan\nTerminal=false\nCategories=Utility;\nStartupNotify=false\n"
          "MimeType=x-scheme-handler/tolvan;application/x-tolvan-feedback;\n";
}

void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QByteArray read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// desktop-file-validate's complaints; empty when it is content (or absent).
QString validate(const QString& path)
{
    const QString tool = QStandardPaths::findExecutable("desktop-file-validate");
    if (tool.isEmpty())
        return {};
    QProcess process;
    process.start(tool, {path});
    process.waitForFinished(10000);
    const QString out = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    return process.exitCode() == 0 ? QString() : out;
}

const QList<LauncherItem> items{LauncherItem::capture, LauncherItem::page, LauncherItem::pin, LauncherItem::settings};

} // namespace

TEST(TaskbarMenuTarget, ArgumentsAndPicks)
{
    EXPECT_EQ(TaskbarMenuTarget::actionOf("--taskbar-action=page"), "page");
    EXPECT_EQ(TaskbarMenuTarget::actionOf("--taskbar-actionpage"), std::nullopt);
    EXPECT_EQ(TaskbarMenuTarget::actionOf("tolvan://x"), std::nullopt);

    LogCapture log;
    QList<LauncherItem> performed;
    const auto perform = [&](LauncherItem item) { performed.append(item); };
    EXPECT_TRUE(TaskbarMenuTarget::pick("page", perform));
    EXPECT_EQ(performed, QList<LauncherItem>{LauncherItem::page});
    EXPECT_EQ(log.entries(), QStringList{"INFO app: taskbar menu: page"});
    for (const char* garbage : {"", "Page", "page;rm -rf", "../settings", "settings\n", "\xff\xfe"})
        EXPECT_FALSE(TaskbarMenuTarget::pick(QString::fromUtf8(garbage), perform)) << garbage;
    EXPECT_EQ(performed.size(), 1);
    EXPECT_EQ(log.entries().size(), 1);
}

TEST(TaskbarMenuTarget, ExecArgumentsAreQuoted)
{
    EXPECT_EQ(LoginItem::execArgument("/home/u/.local/bin/tolvan"), "/home/u/.local/bin/tolvan");
    EXPECT_EQ(LoginItem::execArgument("/home/my user/bin/tolvan"), "\"/home/my user/bin/tolvan\"");
    EXPECT_EQ(LoginItem::execArgument("/a/$x`y\"z/t"), R"("/a/\\$x\\`y\\"z/t")");
    EXPECT_EQ(LoginItem::execArgument("/a/100%/t"), "/a/100%%/t");
}

TEST(TaskbarMenuTarget, RewritesTheInstalledEntryOnceAndValidly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("tolvan.desktop");
    const QString program = dir.filePath("bin dir/tolvan");
    write(path, installed(program));
    EXPECT_EQ(TaskbarMenuTarget::rewrite(path, items, program), TaskbarMenuTarget::Outcome::written);
    const QByteArray text = read(path);
    EXPECT_TRUE(text.contains("\nActions=capture;page;pin;settings;\n"));
    EXPECT_TRUE(text.contains("[Desktop Action page]\nName=Whole page\n"));
    EXPECT_TRUE(text.contains("[Desktop Action settings]\nName=Settings…\n"));
    EXPECT_TRUE(text.contains("Exec=\"" + program.toUtf8() + "\" --taskbar-action=page\n"));
    EXPECT_TRUE(text.contains("MimeType=x-scheme-handler/tolvan;"));
    // Actions belong to the main group, before the first action group.
    EXPECT_LT(text.indexOf("Actions="), text.indexOf("[Desktop Action"));
    EXPECT_EQ(validate(path), "");
    EXPECT_EQ(QFile::permissions(path) & QFile::ReadOther, QFile::ReadOther);

    // The same items again: nothing written. Fewer: the old actions go.
    EXPECT_EQ(TaskbarMenuTarget::rewrite(path, items, program), TaskbarMenuTarget::Outcome::unchanged);
    EXPECT_EQ(TaskbarMenuTarget::rewrite(path, {LauncherItem::note}, program), TaskbarMenuTarget::Outcome::written);
    const QByteArray fewer = read(path);
    EXPECT_EQ(fewer.count("[Desktop Action "), 1);
    EXPECT_FALSE(fewer.contains("--taskbar-action=page"));
    EXPECT_TRUE(fewer.contains("\nActions=note;\n"));
    EXPECT_EQ(validate(path), "");
}

TEST(TaskbarMenuTarget, LeavesOtherEntriesAlone)
{
    QTemporaryDir dir;
    const QString program = dir.filePath("tolvan");
    const QString path = dir.filePath("tolvan.desktop");
    EXPECT_EQ(TaskbarMenuTarget::rewrite(path, items, program), TaskbarMenuTarget::Outcome::missing);

    // A link to the real entry elsewhere: neither the link nor its target changes.
    const QString target = dir.filePath("elsewhere.desktop");
    write(target, installed(program));
    ASSERT_TRUE(QFile::link(target, path));
    EXPECT_EQ(TaskbarMenuTarget::rewrite(path, items, program), TaskbarMenuTarget::Outcome::notOurs);
    EXPECT_EQ(read(target), installed(program));
    QFile::remove(path);

    // Another program's entry under our name.
    const QByteArray other = "[Desktop Entry]\nType=Application\nName=Other\nExec=/usr/bin/other %U\n";
    write(path, other);
    EXPECT_EQ(TaskbarMenuTarget::rewrite(path, items, program), TaskbarMenuTarget::Outcome::notOurs);
    EXPECT_EQ(read(path), other);
    const QByteArray impostor = "[Desktop Entry]\nType=Application\nName=Tolvan\nExec=/usr/bin/other %U\n";
    write(path, impostor);
    EXPECT_EQ(TaskbarMenuTarget::rewrite(path, items, program), TaskbarMenuTarget::Outcome::notOurs);
    EXPECT_EQ(read(path), impostor);
}
