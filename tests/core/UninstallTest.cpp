#include "core/Uninstall.h"

#include "core/Log.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

using namespace tolvan;

namespace {

void put(const QString& path, const QByteArray& bytes = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QString read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A home as the program leaves it after some use, plus things that are not its own.
struct Home {
    explicit Home(const QString& root) : home(root)
    {
        put(data("Stats.json"));
        put(data("Review/Drafts/none/session.json"));
        put(data("model/ggml-large-v3-turbo.bin"), QByteArray(4096, 'm'));
        put(data("keyring/identity.keys"), "sign seal");
        put(home + "/.cache/Tolvan/thumbnails/a.png");
        put(home + "/.local/state/Tolvan/tolvan.log", "old lines\n");
        put(home + "/.local/state/Tolvan/tolvan.1.log", "older lines\n");
        put(home + "/.config/Tolvan/Tolvan.conf", "[General]\nagent=codex\n");
        put(home + "/.config/autostart/tolvan.desktop", "[Desktop Entry]\n");
        // Not ours: they stay.
        put(home + "/project/.screenshots/2025-03-14/shot-1.webp");
        put(home + "/project/.claude/skills/tolvan/SKILL.md");
        put(home + "/.config/autostart/other.desktop");
        put(home + "/.local/share/Trash/info/keep.trashinfo");
        put(home + "/.local/state/other/log");
    }

    QString data(const QString& relative) const { return home + "/.local/share/Tolvan/" + relative; }
    QString keyring() const { return data("keyring/identity.keys"); }

    Uninstall::Paths paths() const
    {
        Uninstall::Paths result;
        result.folders = {home + "/.local/share/Tolvan", home + "/.cache/Tolvan", home + "/.local/state/Tolvan"};
        result.files = {home + "/.config/Tolvan/Tolvan.conf", home + "/.config/autostart/tolvan.desktop"};
        result.foldersIfEmpty = {home + "/.config/Tolvan"};
        result.identityFiles = {keyring()};
        result.home = home;
        return result;
    }

    void expectOwnDataGone() const
    {
        EXPECT_FALSE(QFileInfo::exists(home + "/.cache/Tolvan"));
        EXPECT_FALSE(QFileInfo::exists(home + "/.local/state/Tolvan"));
        EXPECT_FALSE(QFileInfo::exists(home + "/.config/Tolvan"));
        EXPECT_FALSE(QFileInfo::exists(home + "/.config/autostart/tolvan.desktop"));
        EXPECT_FALSE(QFileInfo::exists(data("Stats.json")));
        EXPECT_FALSE(QFileInfo::exists(data("model")));
        EXPECT_FALSE(QFileInfo::exists(data("Review")));
    }

    void expectOthersKept() const
    {
        for (const char* kept : {"/project/.screenshots/2025-03-14/shot-1.webp", "/project/.claude/skills/tolvan/SKILL.md",
                                 "/.config/autostart/other.desktop", "/.local/share/Trash/info/keep.trashinfo",
                                 "/.local/state/other/log"})
            EXPECT_TRUE(QFileInfo::exists(home + kept)) << kept;
    }

    QString home;
};

} // namespace

TEST(Uninstall, QuestionSaysWhatGoesAndWhatStays)
{
    const QString goes = "Goes: the speech model (about 760 MB), settings, the log, the keys for edits, unsent review "
                         "drafts, received edits, the board and the statistics.";
    const QString stays = "Stays: screenshots and edits inside your projects.";
    struct Case {
        bool held;
        bool removesProgram;
        QString informative;
    };
    const Case cases[] = {
        {false, false, goes + " " + stays + " Tolvan then quits; the program itself stays installed."},
        {false, true, goes + " " + stays + " Tolvan then moves itself to the Trash and quits."},
        {true, false,
         goes + " " + stays + " Tolvan then quits; the program itself stays installed.\n\n"
                              "This computer holds the key that opens buyers' feedback: it is kept."},
    };
    for (const Case& c : cases) {
        const Uninstall::Question question = Uninstall::question(c.held, c.removesProgram);
        EXPECT_EQ(question.message, "Remove Tolvan from this computer?");
        EXPECT_EQ(question.informative, c.informative);
        EXPECT_EQ(question.removeButton, "Remove");
        EXPECT_EQ(question.cancelButton, "Cancel");
    }
}

TEST(Uninstall, CancelRemovesNothing)
{
    QTemporaryDir dir;
    const Home home(dir.path());
    QStringList asked;
    QStringList services;
    const Uninstall::Hooks hooks{[] { return true; }, [&](const QString& s) { services << s; }};
    Uninstall::confirmAndRun(home.paths(), hooks, [&](const Uninstall::Question& question) {
        asked << question.informative;
        return false;
    });
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].endsWith("it is kept."));
    EXPECT_TRUE(services.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(home.data("Stats.json")));
    EXPECT_TRUE(QFileInfo::exists(home.home + "/.config/Tolvan/Tolvan.conf"));
}

TEST(Uninstall, RemovesOwnDataAndKeyringItems)
{
    QTemporaryDir dir;
    const Home home(dir.path());
    QStringList services;
    tolvan::test::LogCapture log;
    Uninstall::run(home.paths(), {[] { return false; }, [&](const QString& s) { services << s; }});
    EXPECT_EQ(services, QStringList({"app.tolvan.linux.atrest", "app.tolvan.linux.identity"}));
    home.expectOwnDataGone();
    EXPECT_FALSE(QFileInfo::exists(home.home + "/.local/share/Tolvan"));
    home.expectOthersKept();
    EXPECT_TRUE(log.entries().isEmpty());
}

TEST(Uninstall, TheDeveloperKeyKeepsTheIdentity)
{
    QTemporaryDir dir;
    const Home home(dir.path());
    QStringList services;
    Uninstall::run(home.paths(), {[] { return true; }, [&](const QString& s) { services << s; }});
    EXPECT_EQ(services, QStringList({"app.tolvan.linux.atrest"}));
    home.expectOwnDataGone();
    EXPECT_EQ(read(home.keyring()), "sign seal");
    // Nothing but the way to the key is left of the data folder.
    QStringList left;
    QDirIterator it(home.home + "/.local/share/Tolvan", QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        left << it.next().mid(home.home.size());
    EXPECT_EQ(left, QStringList({"/.local/share/Tolvan/keyring", "/.local/share/Tolvan/keyring/identity.keys"}));
    home.expectOthersKept();
}

TEST(Uninstall, ConfigFolderWithForeignFilesStays)
{
    QTemporaryDir dir;
    const Home home(dir.path());
    put(home.home + "/.config/Tolvan/notes.txt");
    Uninstall::run(home.paths(), {});
    EXPECT_FALSE(QFileInfo::exists(home.home + "/.config/Tolvan/Tolvan.conf"));
    EXPECT_TRUE(QFileInfo::exists(home.home + "/.config/Tolvan/notes.txt"));
}

// Folders the user moved elsewhere and linked back (as `ln -s` makes them):
// the links go, and the files they lead to stay, whoever they belong to.
TEST(Uninstall, LinkedFoldersLoseTheLinkAndKeepWhatTheyLeadTo)
{
    for (const bool developer : {false, true}) {
        SCOPED_TRACE(developer ? "developer's computer" : "ordinary computer");
        QTemporaryDir dir;
        QTemporaryDir elsewhere;
        const Home home(dir.path());
        // The whole data folder lives on another disk.
        const QString data = home.home + "/.local/share/Tolvan";
        ASSERT_TRUE(QDir(data).removeRecursively());
        put(elsewhere.filePath("data/Stats.json"), "the other disk's copy");
        put(elsewhere.filePath("data/keyring/identity.keys"), "sign seal");
        put(elsewhere.filePath("data/photos/holiday.jpg"), "another program's");
        ASSERT_TRUE(QFile::link(elsewhere.filePath("data"), data));
        // The log folder is a real one, holding a link to a shared folder.
        put(elsewhere.filePath("shared/other.log"), "another program's log");
        ASSERT_TRUE(QFile::link(elsewhere.filePath("shared"), home.home + "/.local/state/Tolvan/shared"));

        Uninstall::run(home.paths(), {[developer] { return developer; }, [](const QString&) {}});

        for (const char* kept : {"data/Stats.json", "data/keyring/identity.keys", "data/photos/holiday.jpg",
                                 "shared/other.log"})
            EXPECT_TRUE(QFileInfo::exists(elsewhere.filePath(kept))) << kept;
        EXPECT_EQ(read(elsewhere.filePath("data/photos/holiday.jpg")), "another program's");
        // Kept on the developer's computer, the link is the way to the key.
        EXPECT_EQ(QFileInfo(data).isSymLink(), developer);
        EXPECT_FALSE(QFileInfo::exists(home.home + "/.local/state/Tolvan"));
        home.expectOthersKept();
    }
}

TEST(Uninstall, OnlyAUserOwnedProgramInsideHomeGoes)
{
    QTemporaryDir dir;
    const Home home(dir.path());
    const QString program = home.home + "/.local/bin/tolvan";
    put(program, "#!/bin/sh\n");
    EXPECT_TRUE(Uninstall::removesProgram(program, home.home));
    EXPECT_FALSE(Uninstall::removesProgram(program, home.home + "/.local/bi")); // a prefix is not a folder
    EXPECT_FALSE(Uninstall::removesProgram("/usr/bin/env", home.home));
    EXPECT_FALSE(Uninstall::removesProgram(home.home + "/missing", home.home));
    EXPECT_FALSE(Uninstall::removesProgram(program, QString()));
    // A link inside home to a program outside it is judged by where the program is.
    ASSERT_TRUE(QFile::link("/usr/bin/env", home.home + "/env"));
    EXPECT_FALSE(Uninstall::removesProgram(home.home + "/env", home.home));

    Uninstall::Paths paths = home.paths();
    paths.executable = program;
    QDir(QDir::homePath() + "/.local/share").removeRecursively(); // a home without a data folder yet
    Uninstall::run(paths, {});
    EXPECT_FALSE(QFileInfo::exists(program));
    // It went to the Trash of this test's home, not away for good.
    QDirIterator trash(QDir::homePath() + "/.local/share/Trash/files", {"tolvan*"}, QDir::Files);
    EXPECT_TRUE(trash.hasNext());
    EXPECT_FALSE(QFileInfo::exists(QDir::currentPath() + "/info/tolvan.trashinfo"));

    // An installed program stays.
    paths.executable = "/usr/bin/env";
    Uninstall::run(paths, {});
    EXPECT_TRUE(QFileInfo::exists("/usr/bin/env"));
}

// The removal for real, in a process of its own that it ends: this test runs
// the test program again with only the helper below, pointed at a prepared home.
TEST(Uninstall, ProcessRemovesEverythingAndExitsWithZero)
{
    for (const bool developer : {false, true}) {
        SCOPED_TRACE(developer ? "developer's computer" : "ordinary computer");
        QTemporaryDir dir;
        const Home home(dir.path());
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TOLVAN_UNINSTALL_HOME", home.home);
        environment.insert("TOLVAN_UNINSTALL_DEVELOPER", developer ? "1" : "0");
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=UninstallHelper.Run"});
        ASSERT_TRUE(child.waitForFinished(30000));
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();
        EXPECT_FALSE(child.readAllStandardOutput().contains("confirmAndRun returned"));

        EXPECT_EQ(read(home.home + "/question.txt"), Uninstall::question(developer, false).informative);
        EXPECT_EQ(read(home.home + "/services.txt"),
                  developer ? "app.tolvan.linux.atrest\n" : "app.tolvan.linux.atrest\napp.tolvan.linux.identity\n");
        home.expectOwnDataGone();
        EXPECT_EQ(QFileInfo::exists(home.keyring()), developer);
        home.expectOthersKept();
    }
}

// Not a test of its own: the process that the test above starts.
TEST(UninstallHelper, Run)
{
    const QString home = qEnvironmentVariable("TOLVAN_UNINSTALL_HOME");
    if (home.isEmpty())
        GTEST_SKIP() << "started only by Uninstall.ProcessRemovesEverythingAndExitsWithZero";
    // The process ends without its clean-up: drop its own private home now.
    QDir(QFileInfo(tolvan::test::homeDir()).absolutePath()).removeRecursively();
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + "/.config").toUtf8());
    qputenv("XDG_DATA_HOME", (home + "/.local/share").toUtf8());
    qputenv("XDG_STATE_HOME", (home + "/.local/state").toUtf8());
    qputenv("XDG_CACHE_HOME", (home + "/.cache").toUtf8());
    // A line logged before the removal must not bring the log folder back.
    Log::write(Log::Level::info, Log::Category::app, "settings: about to remove");

    const bool developer = qEnvironmentVariable("TOLVAN_UNINSTALL_DEVELOPER") == "1";
    const Uninstall::Hooks hooks{[developer] { return developer; },
                                 [home](const QString& service) {
                                     QFile file(home + "/services.txt");
                                     if (file.open(QIODevice::Append))
                                         file.write(service.toUtf8() + "\n");
                                 }};
    Uninstall::confirmAndRun(
        Uninstall::Paths::current({home + "/.local/share/Tolvan/keyring/identity.keys"}), hooks,
        [home](const Uninstall::Question& question) {
            QFile file(home + "/question.txt");
            if (file.open(QIODevice::WriteOnly))
                file.write(question.informative.toUtf8());
            return true;
        });
    FAIL() << "confirmAndRun returned";
}
