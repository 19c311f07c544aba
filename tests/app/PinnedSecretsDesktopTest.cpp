// Shots of a pinned area over a terminal that shows a .env of four secrets,
// in the built program as a user takes them: the area pinned at the top of
// the screen (its label and close button inside it, over the text), the
// program started, the trigger pressed three times. From the first shot
// on, every secret is asked about, painted over in the saved picture and
// absent from the text written under it, and the picture holds the
// terminal, not the frame. Pictures go to /tmp/pinned-secrets-png/.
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
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>


using namespace tolvan;
using tolvan::test::darkShare;
using tolvan::test::decodeWebP;
using tolvan::test::readAll;
using tolvan::test::waitUntil;

namespace {

const QString awsKey = QStringLiteral("AKIA7XQ3MZ2RTK9WBV4N");
const QString awsSecret = QStringLiteral("wJ8rXq2Lk9Tz4Vb7Nm3Pc6Yd1Hg5Fs0Ja2Ke8RtQ");
const QString ghToken = QStringLiteral("ghp_a1B2c3D4e5F6g7H8i9J0kLmNoPqRsTuVwXyZ12");
const QString dbPassword = QStringLiteral("Kq7vLm2xPz9Wd");

// The mean difference of two pictures of one size, per channel, 0 to 255.
double meanDifference(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    if (x.size() != y.size() || x.isNull())
        return 255;
    double sum = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * x.width() * x.height());
}

class PinnedSecretsDesktopTest : public ::testing::Test {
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
        QDir().mkpath(QStringLiteral("/tmp/pinned-secrets-png"));
    }

    void TearDown() override
    {
        for (QProcess* process : {&app, &terminal, &clock})
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
    }

    QString log() const { return QString::fromUtf8(readAll(home + "/.local/state/Tolvan/tolvan.log")); }

    // A terminal at `at` showing the project's .env, drawn whole: the
    // terminal sets its title once it has taken all of the text, after
    // drawing it on its own connection to the display, which handles both
    // in that order.
    void openEnv(QPoint at)
    {
        QFile env(project + "/.env");
        ASSERT_TRUE(env.open(QIODevice::WriteOnly));
        env.write(QStringLiteral("# the shop's settings\n"
                                 "AWS_ACCESS_KEY_ID=%1\n"
                                 "AWS_SECRET_ACCESS_KEY=%2\n"
                                 "GITHUB_TOKEN=%3\n"
                                 "DATABASE_URL=postgres://shop:%4@db.internal:5432/shop\n"
                                 "LOG_LEVEL=info\n")
                      .arg(awsKey, awsSecret, ghToken, dbPassword)
                      .toUtf8());
        env.close();
        const QString ready = home + "/terminal-ready";
        QFile::remove(ready);
        const QString script = QStringLiteral("cd %1 && printf '$ cat .env\\n' && cat .env && printf '$ '; "
                                              "echo $WINDOWID > %2; printf '\\033]2;env shown\\007'; exec sleep 600")
                                   .arg(project, ready);
        terminal.start("xterm", {"-geometry", QStringLiteral("96x10+%1+%2").arg(at.x()).arg(at.y()), "+sb", "-bg",
                                 "white", "-fg", "black", "-fa", "DejaVu Sans Mono", "-fs", "14", "-xrm",
                                 "XTerm*cursorBlink: false", "-e", "sh", "-c", script});
        ASSERT_TRUE(terminal.waitForStarted(5000));
        ASSERT_TRUE(waitUntil([&] { return !readAll(ready).trimmed().isEmpty(); }, 15000)) << "xterm did not start";
        const quint64 window = readAll(ready).trimmed().toULongLong();
        test::ServerView desktop;
        ASSERT_TRUE(waitUntil([&] { return desktop.viewable(window) && desktop.title(window) == "env shown"; }, 10000))
            << "the terminal did not show the .env";
        frame = desktop.geometry(window);
        ASSERT_FALSE(frame.isEmpty());
    }

    // The secrets the recognizer, called directly on the whole screen,
    // finds there: the four of the .env.
    void readSecrets(QList<SecretFinding>& found)
    {
        QScreen* screen = QGuiApplication::primaryScreen();
        ASSERT_TRUE(screen);
        ASSERT_TRUE(waitUntil(
            [&] {
                const QImage shown = screen->grabWindow(0).toImage();
                const SecretScanner::Reading lines =
                    SecretScanner::recognize(shown, {QStringLiteral("en-US")}, Platform::shared().textReader());
                found = lines ? SecretScanner::findings(*lines, shown.size()) : QList<SecretFinding>{};
                return found.size() == 4;
            },
            30000))
            << "the recognizer found " << found.size() << " secret(s) on the terminal";
    }

    // The terminal closed, and gone from `area` as it showed before.
    void closeEnv(const QRect& area, const QImage& bare)
    {
        terminal.kill();
        ASSERT_TRUE(terminal.waitForFinished(5000));
        QScreen* screen = QGuiApplication::primaryScreen();
        ASSERT_TRUE(waitUntil(
            [&] {
                return screen->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                           .toImage()
                           .convertToFormat(QImage::Format_RGB32)
                    == bare;
            },
            10000))
            << "the terminal stayed on the screen";
    }

    // The program started with `area` pinned, hiding secrets and writing
    // the text under each picture as it does by default.
    void start(const QRect& area)
    {
        pinned = area;
        QScreen* screen = QGuiApplication::primaryScreen();
        ASSERT_TRUE(screen);
        // What the area shows before the frame stands over it, and a point
        // of the frame's edge beside it.
        underneath = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                         .toImage()
                         .convertToFormat(QImage::Format_RGB32);
        const QPoint edge(area.left() - 2, area.center().y());
        const auto edgeShows = [&] { return screen->grabWindow(0, edge.x(), edge.y(), 1, 1).toImage().pixel(0, 0); };
        const QRgb bare = edgeShows();
        {
            Preferences prefs(home + "/.config/Tolvan/Tolvan.conf");
            prefs.selectProject(project);
            prefs.setHasSeenWelcome(true);
            prefs.setIconHiddenAsked(true);
            prefs.setVoiceEnabled(false);
            prefs.setShareStats(false);
            prefs.setPinnedArea(QRectF(area));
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
        // The frame stands on the screen before the user presses the trigger.
        ASSERT_TRUE(waitUntil([&] { return edgeShows() != bare; }, 10000)) << "no pinned frame on the screen";
    }

    // A small terminal at `at` showing a date and a time, as a desktop's
    // clock does: text on the screen, away from the pinned area.
    void showClock(QPoint at)
    {
        const QString ready = home + "/clock-ready";
        clock.start("xterm", {"-geometry", QStringLiteral("20x1+%1+%2").arg(at.x()).arg(at.y()), "+sb", "-bg", "white",
                              "-fg", "black", "-fa", "DejaVu Sans Mono", "-fs", "14", "-xrm",
                              "XTerm*cursorBlink: false", "-e", "sh", "-c",
                              QStringLiteral("printf 'Tue 14 May 10:42'; echo $WINDOWID > %1; exec sleep 600").arg(ready)});
        ASSERT_TRUE(clock.waitForStarted(5000));
        ASSERT_TRUE(waitUntil([&] { return !readAll(ready).trimmed().isEmpty(); }, 15000)) << "xterm did not start";
        const quint64 window = readAll(ready).trimmed().toULongLong();
        test::ServerView desktop;
        ASSERT_TRUE(waitUntil([&] { return desktop.viewable(window); }, 10000));
        // Mapped is not drawn: the clock is text on the screen once it reads.
        const QRect shows = desktop.geometry(window);
        QScreen* screen = QGuiApplication::primaryScreen();
        ASSERT_TRUE(screen);
        ASSERT_TRUE(waitUntil(
            [&] {
                const QImage shown =
                    screen->grabWindow(0, shows.x(), shows.y(), shows.width(), shows.height()).toImage();
                const SecretScanner::Reading lines =
                    SecretScanner::recognize(shown, {QStringLiteral("en-US")}, Platform::shared().textReader());
                return lines && std::any_of(lines->begin(), lines->end(),
                                            [](const OCRLine& line) { return line.raw.contains("10:42"); });
            },
            15000))
            << "the clock shows no time";
    }

    // Presses the trigger; the line the secret step logged for the shot.
    QString trigger()
    {
        // The shot before is over once it is saved: a trigger while a shot
        // is being saved is taken for that shot's own, and starts none.
        if (!waitUntil(
                [&] {
                    const QString now = log();
                    return now.count("output: saved ") >= now.count("privacy: found ");
                },
                30000))
            return {};
        const qsizetype before = log().count("privacy: found ");
        hands.moveTo(QPoint(pinned.right() + 200, pinned.bottom() + 200));
        hands.tapKey(test::ShotHands::keySuperR);
        hands.tapKey(test::ShotHands::keySuperR);
        if (!waitUntil([&] { return log().count("privacy: found ") > before; }, 30000))
            return {};
        QRegularExpressionMatchIterator all =
            QRegularExpression("privacy: found (\\d+), matter for this shot (\\d+)[^\\n]*").globalMatch(log());
        QString last;
        while (all.hasNext())
            last = all.next().captured(0);
        return last;
    }

    // One trigger: the review dialog lists what the reading found, Return
    // hides it all; the picture and its text are written (`withText`: how
    // many pictures of the session have text by then).
    void shoot(int number, int withText = 0)
    {
        const QString last = trigger();
        ASSERT_FALSE(last.isEmpty()) << log().toStdString();
        std::printf("shot %d: %s\n", number, qPrintable(last));
        EXPECT_TRUE(last.contains("matter for this shot 4")) << last.toStdString();
        test::ServerView desktop;
        if (waitUntil([&] { return desktop.activeTitle() == "Possible secrets found"; }, 10000)) {
            const qsizetype hiding = log().count("privacy: hiding ");
            hands.tapKey(test::ShotHands::keyReturn);
            ASSERT_TRUE(waitUntil([&] { return log().count("privacy: hiding ") > hiding; }, 10000))
                << log().toStdString();
        }
        const QString picture = QStringLiteral("%1.webp").arg(number, 2, 10, QChar(u'0'));
        ASSERT_TRUE(waitUntil(
            [&] {
                folder.clear();
                const QString root = project + "/.screenshots";
                for (const QString& name :
                     QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks))
                    if (QFileInfo::exists(root + "/" + name + "/" + picture))
                        folder = root + "/" + name;
                return !folder.isEmpty()
                    && log().count("[INFO] pipeline: text: 1 of 1 image(s) have it") >= (withText ? withText : number);
            },
            30000))
            << log().toStdString();
        const QImage saved = decodeWebP(readAll(folder + "/" + picture));
        saved.save(QStringLiteral("/tmp/pinned-secrets-png/%1.png").arg(number));
    }

    // The saved picture covers every secret the screen showed, and shows
    // the line under the frame's label and close button (inside the area,
    // at the top of the screen) as the screen showed it when the program
    // started, not the frame (`labelRowAsAtStart`).
    void expectCovered(const QString& picture, bool labelRowAsAtStart = true)
    {
        const QImage saved = decodeWebP(readAll(picture));
        ASSERT_FALSE(saved.isNull()) << picture.toStdString();
        ASSERT_EQ(saved.size(), pinned.size());
        const QRect labelRow(0, 0, pinned.width(), 34);
        if (labelRowAsAtStart) {
            EXPECT_LT(meanDifference(saved.copy(labelRow), underneath.copy(labelRow)), 6.0);
        }
        const double sx = double(saved.width()) / pinned.width();
        const double sy = double(saved.height()) / pinned.height();
        for (const SecretFinding& secret : secrets) {
            const QRectF at = secret.rect.translated(-QPointF(pinned.topLeft())).intersected(
                QRectF(0, 0, pinned.width(), pinned.height()));
            const QRect inSaved(int(at.x() * sx) + 2, int(at.y() * sy) + 2, int(at.width() * sx) - 4,
                                int(at.height() * sy) - 4);
            EXPECT_GT(darkShare(saved, inSaved), 0.95) << secret.text.toStdString();
        }
    }

    void expectNotInText()
    {
        const QString md = QString::fromUtf8(readAll(folder + "/session.md"));
        for (const QString& secret : {awsKey, awsSecret, ghToken, dbPassword, QStringLiteral("AKIA"),
                                      QStringLiteral("ghp_")})
            EXPECT_FALSE(md.contains(secret)) << secret.toStdString() << "\n" << md.toStdString();
    }

    QTemporaryDir temp;
    QString home, project, folder;
    QProcess app, terminal, clock;
    test::ShotHands hands;
    QRect frame, pinned;
    QImage underneath;
    QList<SecretFinding> secrets;
};

} // namespace

TEST_F(PinnedSecretsDesktopTest, TheFirstShotOfThePinnedAreaHidesEverySecret)
{
    ASSERT_NO_FATAL_FAILURE(openEnv(QPoint(60, 0)));
    ASSERT_NO_FATAL_FAILURE(readSecrets(secrets));
    ASSERT_TRUE(hands.ok());
    ASSERT_NO_FATAL_FAILURE(start(QRect(frame.left() + 4, frame.top() + 4, 810, 220)));
    for (int shot = 1; shot <= 3; ++shot) {
        ASSERT_NO_FATAL_FAILURE(shoot(shot));
        SCOPED_TRACE(shot);
        expectCovered(folder + QStringLiteral("/%1.webp").arg(shot, 2, 10, QChar(u'0')));
        expectNotInText();
    }
}

// A pinned shot of a screen with no text in the area (a clock far from it)
// is a screen with nothing to read there, said so in the log; the reader
// is never called unavailable, and the next shot, of the terminal the area
// then shows, finds every secret. Where the secrets lie is read before the
// program starts, as the shot reads the screen: without the program's own
// windows (the frame, the island, the first shot's note card), which would
// change how the recognizer lays out the lines.
TEST_F(PinnedSecretsDesktopTest, APinnedShotOfABlankScreenHasNothingToRead)
{
    ASSERT_NO_FATAL_FAILURE(showClock(QPoint(1500, 1000)));
    ASSERT_TRUE(hands.ok());
    // Wide enough for the terminal of the next shot (shown at 60, 400).
    const QRect area(40, 400, 1100, 320);
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    const QImage bare = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                            .toImage()
                            .convertToFormat(QImage::Format_RGB32);
    ASSERT_NO_FATAL_FAILURE(openEnv(QPoint(60, 400)));
    ASSERT_NO_FATAL_FAILURE(readSecrets(secrets));
    for (const SecretFinding& secret : secrets)
        ASSERT_TRUE(QRectF(area).contains(secret.rect)) << secret.text.toStdString();
    ASSERT_NO_FATAL_FAILURE(closeEnv(area, bare));

    ASSERT_NO_FATAL_FAILURE(start(area));
    const QString first = trigger();
    ASSERT_FALSE(first.isEmpty()) << log().toStdString();
    EXPECT_TRUE(first.contains("matter for this shot 0")) << first.toStdString();
    EXPECT_TRUE(log().contains("[INFO] privacy: nothing to read near the area")) << log().toStdString();

    // The same terminal again, under the area now.
    ASSERT_NO_FATAL_FAILURE(openEnv(QPoint(60, 400)));
    ASSERT_NO_FATAL_FAILURE(shoot(2, 1));
    expectCovered(folder + QStringLiteral("/02.webp"), false);
    expectNotInText();
    // By now the first shot's reading has long ended, however it ended.
    EXPECT_FALSE(log().contains("text recognition unavailable")) << log().toStdString();
}
