// Secrets in a real terminal in each colour theme users run (light, dark,
// solarized, high contrast), shot in the built program as a user does:
// the trigger, a drag over the terminal, Return, Return again in the
// review. The saved picture is then read back: no secret can be found in
// it any more, and none stands in the text written under it.
#include "core/Preferences.h"
#include "platform/Platform.h"
#include "secrets/SecretScanner.h"
#include "support/RunningCopy.h"
#include "support/SavedShot.h"
#include "support/ServerView.h"
#include "support/ShotHands.h"
#include "support/TestEnvironment.h"
#include "support/TolvanProgram.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace tolvan;
using tolvan::test::decodeWebP;
using tolvan::test::readAll;
using tolvan::test::waitUntil;

namespace {

struct TerminalTheme {
    const char* name;
    const char* background;
    const char* text;
    const char* font;
};

// The themes' colours as editors and terminals ship them, each in another
// monospace face.
const TerminalTheme terminalThemes[] = {
    {"light", "#ffffff", "#24292e", "DejaVu Sans Mono"},
    {"dark", "#1e1e1e", "#d4d4d4", "Liberation Mono"},
    {"solarized", "#002b36", "#839496", "Hack"},
    {"contrast", "#000000", "#ffffff", "DejaVu Sans Mono"},
};

const QString accessKey = QStringLiteral("AKIA4KQZ7RWX2MTB9PLN");
const QString secretKey = QStringLiteral("q8Vt2LmX9rKc4WnZ7pHs1JdF6yBg3QeTuA5oNiRw");
const QString githubToken = QStringLiteral("ghp_Z4kT8mWq2Rx7Lp9Vb3Nc6Hd1Fj5Gs0Ya8UeK");

class SecretThemesDesktopTest : public ::testing::TestWithParam<TerminalTheme> {
protected:
    void SetUp() override
    {
        if (!test::inDesktopSession())
            GTEST_SKIP() << "runs inside tests/support/desktop-session";
        ASSERT_TRUE(QFileInfo(test::tolvanProgram()).isExecutable()) << test::tolvanProgram().toStdString();
        ASSERT_FALSE(QStandardPaths::findExecutable("xterm").isEmpty()) << "xterm is installed by scripts/install-deps";
        ASSERT_TRUE(temp.isValid());
        home = temp.path();
        project = home + "/proj";
    }

    void TearDown() override
    {
        if (terminal.state() != QProcess::NotRunning) {
            terminal.kill();
            terminal.waitForFinished(5000);
        }
    }

    QString log() const { return copy ? copy->log() : QString(); }

    // The secrets in the theme's colours at the top left, and once the
    // recognizer finds all three on the screen, the terminal's frame.
    void showTerminal(const TerminalTheme& theme)
    {
        const QString ready = home + "/terminal-ready";
        const QString script = QStringLiteral("printf '$ cat ~/.aws/credentials\\n[default]\\naws_access_key_id = "
                                              "%1\\naws_secret_access_key = %2\\n$ export GITHUB_TOKEN=%3\\n$ make "
                                              "deploy\\n'; echo $WINDOWID > %4; exec sleep 600")
                                   .arg(accessKey, secretKey, githubToken, ready);
        terminal.start("xterm", {"-geometry", "76x7+60+60", "+sb", "-bg", theme.background, "-fg", theme.text,
                                 "-cr", theme.background, "-fa", theme.font, "-fs", "15", "-xrm",
                                 "XTerm*cursorBlink: false", "-e", "sh", "-c", script});
        ASSERT_TRUE(terminal.waitForStarted(5000));
        ASSERT_TRUE(waitUntil([&] { return !readAll(ready).trimmed().isEmpty(); }, 15000)) << "xterm did not start";
        const quint64 window = readAll(ready).trimmed().toULongLong();
        test::ServerView desktop;
        ASSERT_TRUE(waitUntil([&] { return desktop.viewable(window); }, 10000));
        frame = desktop.geometry(window);
        ASSERT_FALSE(frame.isEmpty());
        QScreen* screen = QGuiApplication::primaryScreen();
        ASSERT_TRUE(screen);
        qsizetype found = 0;
        ASSERT_TRUE(waitUntil(
            [&] {
                const QImage shown = screen->grabWindow(0).toImage();
                found = secretsIn(shown).size();
                return found == 3;
            },
            30000))
            << "the recognizer found " << found << " secret(s) on the terminal";
    }

    static QList<SecretFinding> secretsIn(const QImage& image)
    {
        const SecretScanner::Reading lines =
            SecretScanner::recognize(image, {QStringLiteral("en-US")}, Platform::shared().textReader());
        return lines ? SecretScanner::findings(*lines, image.size()) : QList<SecretFinding>{};
    }

    // The built program in build mode with the project chosen, hiding
    // secrets as it does by default, its trigger listening.
    void start()
    {
        copy = std::make_unique<test::RunningCopy>(home, [&](Preferences& prefs) {
            prefs.selectProject(project);
            prefs.setModeRaw("build");
        });
        ASSERT_TRUE(copy->made());
        ASSERT_TRUE(copy->start()) << log().toStdString();
        ASSERT_TRUE(waitUntil([&] { return log().contains("[INFO] trigger: listening:"); }, 15000)) << log().toStdString();
    }

    QTemporaryDir temp;
    QString home, project;
    std::unique_ptr<test::RunningCopy> copy;
    QProcess terminal;
    test::ShotHands hands;
    QRect frame;
};

} // namespace

TEST_P(SecretThemesDesktopTest, TheSavedPictureHoldsNoSecretWhenReadBack)
{
    ASSERT_NO_FATAL_FAILURE(showTerminal(GetParam()));
    ASSERT_NO_FATAL_FAILURE(start());

    const qsizetype shown = log().count("overlay shown");
    const QPoint from = frame.topLeft() - QPoint(20, 20);
    const QPoint to = frame.bottomRight() + QPoint(20, 20);
    ASSERT_TRUE(hands.shoot(from, to, [&] { return log().count("overlay shown") > shown; })) << "no overlay";
    test::ServerView desktop;
    ASSERT_TRUE(waitUntil([&] { return desktop.activeTitle() == "Possible secrets found"; }, 30000))
        << "no review dialog\n"
        << log().toStdString();
    hands.tapKey(test::ShotHands::keyReturn);
    ASSERT_TRUE(waitUntil([&] { return log().contains("[INFO] privacy: hiding 3 of 3"); }, 10000)) << log().toStdString();

    const QString root = project + "/.screenshots";
    QString folder;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const QString& name : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks))
                if (QFileInfo::exists(root + "/" + name + "/01.webp"))
                    folder = root + "/" + name;
            return !folder.isEmpty() && readAll(folder + "/session.md").contains("make deploy");
        },
        30000))
        << log().toStdString();

    const QImage saved = decodeWebP(readAll(folder + "/01.webp"));
    ASSERT_FALSE(saved.isNull());
    const SecretScanner::Reading readBack =
        SecretScanner::recognize(saved, {QStringLiteral("en-US")}, Platform::shared().textReader());
    ASSERT_TRUE(readBack);
    QString text;
    for (const OCRLine& line : *readBack)
        text += line.raw + u'\n';
    // What is around the secrets is still there to read; they are not.
    EXPECT_TRUE(text.contains("credentials") && text.contains("make deploy")) << text.toStdString();
    EXPECT_TRUE(SecretScanner::findings(*readBack, saved.size()).isEmpty()) << text.toStdString();
    for (const QString& secret : {accessKey, secretKey, githubToken})
        EXPECT_FALSE(text.contains(secret.mid(4, 12))) << text.toStdString();
    const QString md = QString::fromUtf8(readAll(folder + "/session.md"));
    for (const QString& secret : {accessKey, secretKey, githubToken})
        EXPECT_FALSE(md.contains(secret.mid(4, 12))) << md.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Themes, SecretThemesDesktopTest, ::testing::ValuesIn(terminalThemes),
                         [](const ::testing::TestParamInfo<TerminalTheme>& info) {
                             return std::string(info.param.name);
                         });
