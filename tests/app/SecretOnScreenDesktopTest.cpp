// A key and a token in a terminal, shot in the built program as a user would:
// the trigger, a drag over the terminal, Return. The review dialog asks
// about both, Return hides them, and neither stands in the saved picture nor
// in the text written under it, in build mode as in review mode.
#include "core/Preferences.h"
#include "platform/Platform.h"
#include "secrets/SecretScanner.h"
#include "support/ProcessEnvironment.h"
#include "support/ProgramHome.h"
#include "support/SavedShot.h"
#include "support/ServerView.h"
#include "support/ShotHands.h"
#include "support/TestEnvironment.h"
#include "support/TolvanProgram.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>


using namespace tolvan;
using tolvan::test::darkShare;
using tolvan::test::decodeWebP;
using tolvan::test::readAll;
using tolvan::test::waitUntil;

namespace {

const QString awsKey = QStringLiteral("AKIA7XQ3MZ2RTK9WBV4N");
const QString ghToken = QStringLiteral("ghp_a1B2c3D4e5F6g7H8i9J0kLmNoPqRsTuVwXyZ12");


class SecretOnScreenDesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::inDesktopSession())
            GTEST_SKIP() << "runs inside tests/support/desktop-session";
        ASSERT_TRUE(QFileInfo(test::tolvanProgram()).isExecutable()) << test::tolvanProgram().toStdString();
        ASSERT_FALSE(QStandardPaths::findExecutable("xterm").isEmpty()) << "xterm is installed by scripts/install-deps";
        ASSERT_TRUE(temp.isValid());
        home = temp.path();
        ASSERT_TRUE(test::makeProgramHome(home, QStringLiteral("proj")));
        project = home + "/proj";
        logPath = home + "/.local/state/Tolvan/tolvan.log";
    }

    void TearDown() override
    {
        for (QProcess* process : {&app, &terminal})
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
    }

    QString log() const { return QString::fromUtf8(readAll(logPath)); }

    // A terminal in large type showing the key and the token, left at the
    // top left of the screen; the secrets as the recognizer finds them on
    // the screen once it has drawn them, and the terminal's frame.
    void showTerminal()
    {
        const QString ready = home + "/terminal-ready";
        const QString script = QStringLiteral("printf '$ cat ~/.aws/credentials\\naws_access_key_id = %1\\n$ export "
                                              "GITHUB_TOKEN=%2\\n$ make test\\n'; echo $WINDOWID > %3; exec sleep 600")
                                   .arg(awsKey, ghToken, ready);
        terminal.start("xterm", {"-geometry", "72x6+60+60", "+sb", "-bg", "white", "-fg", "black", "-fa",
                                 "DejaVu Sans Mono", "-fs", "18", "-xrm", "XTerm*cursorBlink: false", "-e", "sh",
                                 "-c", script});
        ASSERT_TRUE(terminal.waitForStarted(5000));
        ASSERT_TRUE(waitUntil([&] { return !readAll(ready).trimmed().isEmpty(); }, 15000)) << "xterm did not start";
        const quint64 window = readAll(ready).trimmed().toULongLong();
        test::ServerView desktop;
        ASSERT_TRUE(waitUntil([&] { return desktop.viewable(window); }, 10000));
        frame = desktop.geometry(window);
        ASSERT_FALSE(frame.isEmpty());
        // Drawn once the recognizer, called directly, finds both.
        QScreen* screen = QGuiApplication::primaryScreen();
        ASSERT_TRUE(screen);
        ASSERT_TRUE(waitUntil(
            [&] {
                const QImage shown = screen->grabWindow(0).toImage();
                const SecretScanner::Reading lines = SecretScanner::recognize(shown, {QStringLiteral("en-US")},
                                                                                   Platform::shared().textReader());
                secrets = lines ? SecretScanner::findings(*lines, shown.size()) : QList<SecretFinding>{};
                return secrets.size() == 2;
            },
            30000))
            << "the recognizer found " << secrets.size() << " secret(s) on the terminal";
    }

    void start(bool review)
    {
        {
            Preferences prefs(home + "/.config/Tolvan/Tolvan.conf");
            prefs.selectProject(project);
            prefs.setHasSeenWelcome(true);
            prefs.setIconHiddenAsked(true);
            prefs.setVoiceEnabled(false);
            prefs.setShareStats(false);
            prefs.setModeRaw(review ? "review" : "build");
            // Hiding secrets and the text under each picture as they come.
            ASSERT_TRUE(prefs.hidesSecrets());
            ASSERT_EQ(prefs.textFromImage(), true);
        }
        QProcessEnvironment env = test::privateHomeEnvironment(home, home + "/runtime");
        env.insert("TMPDIR", home + "/tmp");
        env.remove("QT_QPA_PLATFORM");
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(test::tolvanProgram(), {});
        ASSERT_TRUE(app.waitForStarted(5000));
        ASSERT_TRUE(waitUntil([&] { return log().contains("[INFO] trigger: listening:"); }, 15000)) << log().toStdString();
    }

    // The trigger, a drag over the whole terminal, Return; then Return
    // again in the review dialog, which hides what it lists.
    void shootAndHide()
    {
        const qsizetype shown = log().count("overlay shown");
        from = frame.topLeft() - QPoint(20, 20);
        to = frame.bottomRight() + QPoint(20, 20);
        ASSERT_TRUE(hands.shoot(from, to, [&] { return log().count("overlay shown") > shown; })) << "no overlay";
        test::ServerView desktop;
        ASSERT_TRUE(waitUntil([&] { return desktop.activeTitle() == "Possible secrets found"; }, 30000))
            << "no review dialog\n"
            << log().toStdString();
        EXPECT_TRUE(log().contains(QRegularExpression("found \\d+, matter for this shot 2 · waited \\d+ ms · API key×1, "
                                                      "token×1")))
            << log().toStdString();
        hands.tapKey(test::ShotHands::keyReturn);
        ASSERT_TRUE(waitUntil([&] { return log().contains("[INFO] privacy: hiding 2 of 2 · API key×1, token×1"); },
                              10000))
            << log().toStdString();
    }

    // The saved picture of the area (the only image of the shot) covers
    // both secrets where the screen showed them.
    void expectCovered(const QString& picture)
    {
        const QImage saved = decodeWebP(readAll(picture));
        ASSERT_FALSE(saved.isNull()) << picture.toStdString();
        const QRect area(from, to);
        const double sx = double(saved.width()) / area.width();
        const double sy = double(saved.height()) / area.height();
        for (const SecretFinding& secret : secrets) {
            const QRectF at = secret.rect.translated(-QPointF(from));
            const QRect inSaved(int(at.x() * sx) + 2, int(at.y() * sy) + 2, int(at.width() * sx) - 4,
                                int(at.height() * sy) - 4);
            EXPECT_GT(darkShare(saved, inSaved), 0.95) << secret.text.toStdString();
        }
    }

    // A terminal started as a user starts one for a single command: its
    // title is the command, key and all, and the window manager shortens
    // it in the middle on the title bar. Waits until the recognizer reads
    // the key in the terminal (in xterm's small type it misreads a letter
    // or two); `frame` is the window with its title bar.
    void showTitledTerminal()
    {
        const QString command = QStringLiteral("echo API_KEY=%1; sleep 1e5").arg(titledKey);
        terminal.start("xterm", {"-xrm", "XTerm*cursorBlink: false", "-e", command});
        ASSERT_TRUE(terminal.waitForStarted(5000));
        test::ServerView desktop;
        // xterm names its window in WM_NAME alone; its process finds it.
        // The active window may still name the window of a terminal gone
        // before, whose number the new one's window took before openbox
        // framed it: found once it is shown, in its frame below a title bar.
        quint64 window = 0;
        ASSERT_TRUE(waitUntil(
            [&] {
                window = desktop.property(desktop.root(), "_NET_ACTIVE_WINDOW").value(0);
                if (window == 0 || desktop.property(window, "_NET_WM_PID").value(0) != terminal.processId()
                    || desktop.topLevelOf(window) == window || !desktop.viewable(window))
                    return false;
                frame = desktop.geometry(desktop.topLevelOf(window));
                titleHeight = desktop.geometry(window).top() - frame.top();
                return titleHeight > 0;
            },
            15000))
            << "xterm did not start in a frame with a title bar";
        QScreen* screen = QGuiApplication::primaryScreen();
        ASSERT_TRUE(screen);
        ASSERT_TRUE(waitUntil(
            [&] {
                const QImage shown = screen->grabWindow(0).toImage();
                const SecretScanner::Reading lines = SecretScanner::recognize(shown, {QStringLiteral("en-US")},
                                                                                   Platform::shared().textReader());
                secrets = lines ? SecretScanner::findings(*lines, shown.size()) : QList<SecretFinding>{};
                return std::any_of(secrets.begin(), secrets.end(),
                                   [](const SecretFinding& f) { return f.text.startsWith("sk-proj-abcdefghijk"); });
            },
            30000))
            << "the recognizer did not find the key in the terminal: " << [&] {
                   QStringList texts;
                   for (const SecretFinding& f : secrets)
                       texts.append(f.text);
                   return texts.join(u' ').toStdString();
               }();
    }

    // Pieces of five characters of the key's random part that `text` shows.
    static QStringList keyPieces(const QString& text)
    {
        const QString body = titledKey.sliced(QStringLiteral("sk-proj-").size());
        QStringList found;
        for (qsizetype i = 0; i + 5 <= body.size(); ++i)
            if (text.contains(body.sliced(i, 5)))
                found.append(body.sliced(i, 5));
        return found;
    }

    static inline const QString titledKey = QStringLiteral("sk-proj-abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGH");

    QTemporaryDir temp;
    QString home, project, logPath;
    QProcess app, terminal;
    test::ShotHands hands;
    QRect frame;
    int titleHeight = 0; // of the frame's title bar, above the window
    QList<SecretFinding> secrets;
    QPoint from, to;
};

} // namespace

TEST_F(SecretOnScreenDesktopTest, BuildModeHidesBothInThePictureAndItsText)
{
    ASSERT_NO_FATAL_FAILURE(showTerminal());
    ASSERT_NO_FATAL_FAILURE(start(false));
    ASSERT_NO_FATAL_FAILURE(shootAndHide());

    const QString root = project + "/.screenshots";
    QString folder;
    // The text under the picture is written after the save.
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const QString& name : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks))
                if (QFileInfo::exists(root + "/" + name + "/01.webp"))
                    folder = root + "/" + name;
            return !folder.isEmpty() && log().contains("[INFO] pipeline: text: 1 of 1 image(s) have it");
        },
        30000))
        << log().toStdString();
    EXPECT_FALSE(log().contains("scan did not finish")) << log().toStdString();
    ASSERT_NO_FATAL_FAILURE(expectCovered(folder + "/01.webp"));
    ASSERT_TRUE(waitUntil([&] { return readAll(folder + "/session.md").contains("make test"); }, 10000))
        << readAll(folder + "/session.md").toStdString();
    const QString md = QString::fromUtf8(readAll(folder + "/session.md"));
    EXPECT_FALSE(md.contains(awsKey)) << md.toStdString();
    EXPECT_FALSE(md.contains(ghToken)) << md.toStdString();
    EXPECT_FALSE(md.contains("ghp_")) << md.toStdString();
    EXPECT_FALSE(md.contains("AKIA")) << md.toStdString();
}

TEST_F(SecretOnScreenDesktopTest, ReviewModeHidesBothInThePicture)
{
    ASSERT_NO_FATAL_FAILURE(showTerminal());
    ASSERT_NO_FATAL_FAILURE(start(true));
    ASSERT_NO_FATAL_FAILURE(shootAndHide());

    // The edits of review mode are kept in the program's own folder.
    const QString drafts = home + "/.local/share/Tolvan/Review/Drafts";
    QString picture;
    ASSERT_TRUE(waitUntil(
        [&] {
            QDirIterator it(drafts, {"01.webp"}, QDir::Files, QDirIterator::Subdirectories);
            picture = it.hasNext() ? it.next() : QString();
            return !picture.isEmpty() && log().contains("[INFO] output: saved");
        },
        30000))
        << log().toStdString();
    EXPECT_FALSE(log().contains("scan did not finish")) << log().toStdString();
    ASSERT_NO_FATAL_FAILURE(expectCovered(picture));
    const QString md = QString::fromUtf8(readAll(QFileInfo(picture).path() + "/session.md"));
    EXPECT_FALSE(md.contains(awsKey)) << md.toStdString();
    EXPECT_FALSE(md.contains(ghToken)) << md.toStdString();
}

// The key in a terminal whose title is the command that shows it: once
// hidden, neither the picture's title bar nor session.md nor session.json
// shows any of it.
TEST_F(SecretOnScreenDesktopTest, AKeyInTheWindowTitleIsHiddenInTheSession)
{
    ASSERT_NO_FATAL_FAILURE(showTitledTerminal());
    ASSERT_NO_FATAL_FAILURE(start(false));

    const qsizetype shown = log().count("overlay shown");
    from = frame.topLeft() - QPoint(10, 10);
    to = frame.bottomRight() + QPoint(10, 10);
    ASSERT_TRUE(hands.shoot(from, to, [&] { return log().count("overlay shown") > shown; })) << "no overlay";
    test::ServerView desktop;
    ASSERT_TRUE(waitUntil([&] { return desktop.activeTitle() == "Possible secrets found"; }, 30000))
        << "no review dialog\n"
        << log().toStdString();
    // One key, asked about once, wherever it shows.
    EXPECT_TRUE(log().contains(QRegularExpression("matter for this shot 1 · waited \\d+ ms · API key×1"))) << log().toStdString();
    hands.tapKey(test::ShotHands::keyReturn);
    ASSERT_TRUE(waitUntil([&] { return log().contains("[INFO] privacy: hiding 1 of 1 · API key×1"); }, 10000))
        << log().toStdString();

    const QString root = project + "/.screenshots";
    QString folder;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const QString& name : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks))
                if (QFileInfo::exists(root + "/" + name + "/01.webp"))
                    folder = root + "/" + name;
            return !folder.isEmpty() && log().contains("[INFO] pipeline: text: ");
        },
        30000))
        << log().toStdString();

    // The title bar, which shows the key's ends around an ellipsis in type
    // too small to be read, is painted over with the key: black across.
    const QImage saved = decodeWebP(readAll(folder + "/01.webp"));
    ASSERT_FALSE(saved.isNull());
    const QRect area(from, to);
    const double sx = double(saved.width()) / area.width();
    const double sy = double(saved.height()) / area.height();
    const QRect bar(int((frame.left() - from.x()) * sx) + 2, int((frame.top() - from.y()) * sy) + 2,
                    int(frame.width() * sx) - 4, int(titleHeight * sy) - 4);
    EXPECT_GT(darkShare(saved, bar), 0.98) << "title bar " << bar.x() << "," << bar.y() << " " << bar.width() << "×"
                                           << bar.height() << " in " << saved.width() << "×" << saved.height();

    const QString stored = QStringLiteral("echo API_KEY=[hidden] sleep 1e5");
    const QJsonObject session = QJsonDocument::fromJson(readAll(folder + "/session.json")).object();
    const QJsonArray entries = session.value("entries").toArray();
    ASSERT_EQ(entries.size(), 1) << readAll(folder + "/session.json").toStdString();
    EXPECT_EQ(entries[0].toObject().value("windowTitle").toString().toStdString(), stored.toStdString());
    const QString md = QString::fromUtf8(readAll(folder + "/session.md"));
    EXPECT_TRUE(md.contains(" · " + stored + " · ")) << md.toStdString();
    for (const QString& file : {QStringLiteral("session.json"), QStringLiteral("session.md")}) {
        const QString text = QString::fromUtf8(readAll(folder + "/" + file));
        EXPECT_FALSE(text.contains("sk-proj")) << file.toStdString() << "\n" << text.toStdString();
        EXPECT_EQ(keyPieces(text).join(u' ').toStdString(), "") << file.toStdString() << "\n" << text.toStdString();
    }
}
