// `make install` into a private home: the menu entry validates, a fresh
// process sees the edits-package type, and Tolvan handles its links and
// packages.
#include "support/TestEnvironment.h"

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
    QDir().mkpath(home);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The compiler cache stays where it was, so nothing builds from scratch.
    if (!env.contains("CCACHE_DIR"))
        env.insert("CCACHE_DIR", QDir::homePath() + "/.cache/ccache");
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    env.insert("XDG_DATA_HOME", home + "/.local/share");
    env.remove("XDG_DATA_DIRS");

    const Outcome install = run("make", {"-C", source, "install", "BUILD_DIR=" + buildFolder()}, env);
    ASSERT_EQ(install.status, 0) << qPrintable(install.output);

    const QString data = home + "/.local/share";
    const QString binary = home + "/.local/bin/tolvan";
    const QString entry = data + "/applications/tolvan.desktop";
    EXPECT_TRUE(QFileInfo(binary).isExecutable());
    EXPECT_TRUE(QFile::exists(data + "/mime/packages/tolvan.xml"));
    EXPECT_TRUE(QFile::exists(data + "/icons/hicolor/scalable/apps/tolvan.svg"));
    EXPECT_TRUE(QFile::exists(data + "/applications/mimeinfo.cache"));

    const Outcome validate = run("desktop-file-validate", {entry}, env);
    EXPECT_EQ(validate.status, 0) << qPrintable(validate.output);
    QFile entryFile(entry);
    ASSERT_TRUE(entryFile.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(entryFile.readAll());
    EXPECT_TRUE(text.contains("Exec=\"" + binary + "\" %U\n")) << qPrintable(text);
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
}
