// `make install` into a private home: the menu entry validates, a fresh
// process sees the edits-package type, and Tolvan handles its links and
// packages: a "tolvan:" link opened through xdg-open (outside any known
// desktop, as under openbox) or gio reaches the running copy, also when the
// program lives in a folder whose name has a space.
#include "support/ProcessEnvironment.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

QString buildFolder()
{
    return QDir(QCoreApplication::applicationDirPath() + "/..").canonicalPath();
}

QString sourceFolder()
{
    QFile cache(buildFolder() + "/CMakeCache.txt");
    if (!cache.open(QIODevice::ReadOnly))
        return {};
    const QRegularExpression line("^CMAKE_HOME_DIRECTORY:INTERNAL=(.*)$", QRegularExpression::MultilineOption);
    return line.match(QString::fromUtf8(cache.readAll())).captured(1).trimmed();
}

struct Outcome {
    int status = -1;
    QString output;
};

Outcome run(const QString& program, const QStringList& args, const QProcessEnvironment& env, int ms = 600000)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    if (!process.waitForFinished(ms))
        return {-1, "timed out"};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAll())};
}

int countIn(const QString& file, const QString& part)
{
    QFile log(file);
    if (!log.open(QIODevice::ReadOnly))
        return 0;
    return int(QString::fromUtf8(log.readAll()).count(part));
}

} // namespace

// Run by the test below in a fresh process: prints the type a fresh MIME
// database over the data folder TOLVAN_MIME_DATA gives the file named in
// TOLVAN_MIME_PROBE. (The test main gives every process a home of its own,
// so the installed folder is named apart.)
TEST(InstallDesktopTest, MimeProbe)
{
    const QString file = qEnvironmentVariable("TOLVAN_MIME_PROBE");
    if (file.isEmpty())
        GTEST_SKIP() << "a helper of InstallPutsEverythingInTheUsersFolders";
    qputenv("XDG_DATA_HOME", qgetenv("TOLVAN_MIME_DATA"));
    std::printf("mime=%s\n", qPrintable(QMimeDatabase().mimeTypeForFile(file).name()));
}

TEST(InstallDesktopTest, InstallPutsEverythingInTheUsersFolders)
{
    if (!tolvan::test::inDesktopSession())
        GTEST_SKIP() << "runs inside tests/support/desktop-session";
    const QString source = sourceFolder();
    ASSERT_TRUE(QFile::exists(source + "/Makefile")) << qPrintable(source);

    QTemporaryDir root(QDir::tempPath() + "/tolvan-install-XXXXXX");
    const QString home = root.path() + "/home";
    const QString runtime = root.path() + "/runtime";
    QDir().mkpath(home);
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = tolvan::test::privateHomeEnvironment(home, runtime);
    // The compiler cache stays where it was, so nothing builds from scratch.
    if (!env.contains("CCACHE_DIR"))
        env.insert("CCACHE_DIR", QDir::homePath() + "/.cache/ccache");
    env.remove("XDG_DATA_DIRS");
    // xdg-open in its generic mode, as outside GNOME, KDE and the others it knows.
    for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID",
                             "MATE_DESKTOP_SESSION_ID", "LXQT_SESSION_CONFIG", "BROWSER"})
        env.remove(name);

    // A folder name with a space: the desktop-entry rules quote such a path,
    // and xdg-open's generic mode cannot start a quoted one.
    const QString bin = home + "/My Apps/bin";
    const Outcome install
        = run("make", {"-C", source, "install", "BUILD_DIR=" + buildFolder(), "INSTALL_BIN=" + bin}, env);
    ASSERT_EQ(install.status, 0) << qPrintable(install.output);

    const QString data = home + "/.local/share";
    const QString binary = bin + "/tolvan";
    const QString entry = data + "/applications/tolvan.desktop";
    EXPECT_TRUE(QFileInfo(binary).isExecutable());
    EXPECT_TRUE(QFile::exists(data + "/mime/packages/tolvan.xml"));
    EXPECT_TRUE(QFile::exists(data + "/icons/hicolor/scalable/apps/tolvan.svg"));
    EXPECT_TRUE(QFile::exists(data + "/tolvan/Acknowledgements.txt"));
    EXPECT_TRUE(QFile::exists(data + "/applications/mimeinfo.cache"));

    const Outcome validate = run("desktop-file-validate", {entry}, env);
    EXPECT_EQ(validate.status, 0) << qPrintable(validate.output);
    QFile entryFile(entry);
    ASSERT_TRUE(entryFile.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(entryFile.readAll());
    entryFile.close();
    // Named through a link whose path needs no quotes.
    const QString link = data + "/tolvan/bin/tolvan";
    EXPECT_TRUE(text.contains("\nExec=" + link + " %U\n")) << qPrintable(text);
    EXPECT_EQ(QFileInfo(link).canonicalFilePath().toStdString(), QFileInfo(binary).canonicalFilePath().toStdString());
    EXPECT_TRUE(text.contains("MimeType=x-scheme-handler/tolvan;application/x-tolvan-feedback;\n"));

    // A fresh process, whose MIME database is read after the install.
    const QString package = root.path() + "/edits.tolvanfeedback";
    QFile packageFile(package);
    ASSERT_TRUE(packageFile.open(QIODevice::WriteOnly));
    packageFile.write("PK\x03\x04 not really a zip");
    packageFile.close();
    QProcessEnvironment probeEnv = env;
    probeEnv.insert("TOLVAN_MIME_PROBE", package);
    probeEnv.insert("TOLVAN_MIME_DATA", data);
    const Outcome probe = run(QCoreApplication::applicationFilePath(),
                          {"--gtest_filter=InstallDesktopTest.MimeProbe"}, probeEnv, 30000);
    EXPECT_TRUE(probe.output.contains("mime=application/x-tolvan-feedback")) << qPrintable(probe.output);

    for (const QString& type : {QString("x-scheme-handler/tolvan"), QString("application/x-tolvan-feedback")}) {
        const Outcome query = run("xdg-mime", {"query", "default", type}, env);
        EXPECT_EQ(query.output.trimmed(), "tolvan.desktop") << qPrintable(type);
    }

    // The installed program runs; links opened as the invite page's
    // "Open in Tolvan" opens them reach it through a second launch.
    QProcess running;
    running.setProcessEnvironment(env);
    running.setWorkingDirectory(home);
    running.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    running.setStandardOutputFile(QProcess::nullDevice());
    running.start(binary, {});
    ASSERT_TRUE(running.waitForStarted(5000));
    const QString log = home + "/.local/state/Tolvan/tolvan.log";
    const bool started = tolvan::test::waitUntil([&] { return countIn(log, "=== Tolvan ") == 1; }, 10000)
                         && tolvan::test::waitUntil([&] { return QFile::exists(runtime + "/tolvan.sock"); });
    if (started) {
        const Outcome xdgOpen = run("xdg-open", {"tolvan:invite-from-xdg-open"}, env, 30000);
        EXPECT_EQ(xdgOpen.status, 0) << qPrintable(xdgOpen.output);
        EXPECT_TRUE(tolvan::test::waitUntil([&] { return countIn(log, "open: invite link") == 1; }))
            << "xdg-open did not reach Tolvan";
        // GNOME's opener reads the entry by the desktop-entry rules.
        const Outcome gioOpen = run("gio", {"open", "tolvan:invite-from-gio"}, env, 30000);
        EXPECT_EQ(gioOpen.status, 0) << qPrintable(gioOpen.output);
        EXPECT_TRUE(tolvan::test::waitUntil([&] { return countIn(log, "open: invite link") == 2; }))
            << "gio did not reach Tolvan";
        EXPECT_EQ(countIn(log, "=== Tolvan "), 1) << "the links went to the running copy";
    }
    running.terminate();
    EXPECT_TRUE(running.waitForFinished(10000));
    ASSERT_TRUE(started) << "the installed program did not start";
}
