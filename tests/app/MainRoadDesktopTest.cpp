// The main road through the built program: started in a fresh home with a
// project chosen, it refreshes the project's skill, listens for the trigger,
// and a double tap, a drag and Return put the picture into the project's
// session; a second shot joins the same session; SIGTERM ends it cleanly.
// Nothing on the way makes Qt complain about its painters.
#include "core/Preferences.h"
#include "session/Session.h"
#include "session/SessionFormat.h"
#include "session/SkillWriter.h"
#include "support/PainterWarnings.h"
#include "support/ProcessEnvironment.h"
#include "support/ProgramHome.h"
#include "support/TestEnvironment.h"
#include "support/TolvanProgram.h"
#include "support/WaitUntil.h"
#include "support/ShotHands.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QWidget>

#include <webp/decode.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <unistd.h>

using namespace tolvan;
using tolvan::test::waitUntil;

namespace {

// Another application's window: four blocks of colour the shot must show.
const QRect patternFrame(100, 100, 400, 300);
const QColor quadrants[4]{QColor(220, 30, 30), QColor(30, 200, 30), QColor(30, 30, 220), QColor(230, 220, 30)};

class PatternWindow : public QWidget {
public:
    PatternWindow()
        : QWidget(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint | Qt::WindowStaysOnTopHint)
    {
        setGeometry(patternFrame);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const int w = width() / 2, h = height() / 2;
        painter.fillRect(0, 0, w, h, quadrants[0]);
        painter.fillRect(w, 0, width() - w, h, quadrants[1]);
        painter.fillRect(0, h, w, height() - h, quadrants[2]);
        painter.fillRect(w, h, width() - w, height() - h, quadrants[3]);
    }
};

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QImage decodeWebP(const QByteArray& bytes)
{
    int width = 0, height = 0;
    uint8_t* pixels =
        WebPDecodeRGBA(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()), &width, &height);
    if (!pixels)
        return {};
    QImage image = QImage(pixels, width, height, width * 4, QImage::Format_RGBA8888).copy();
    WebPFree(pixels);
    return image;
}

bool near(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 &&
           std::abs(a.blue() - b.blue()) < 40;
}

class MainRoadDesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::inDesktopSession())
            GTEST_SKIP() << "runs inside tests/support/desktop-session";
        ASSERT_TRUE(QFileInfo(test::tolvanProgram()).isExecutable()) << test::tolvanProgram().toStdString();
        ASSERT_TRUE(temp.isValid());
        home = temp.path();
        ASSERT_TRUE(test::makeProgramHome(home, QStringLiteral("proj")));
        project = home + "/proj";
        logPath = home + "/.local/state/Tolvan/tolvan.log";
    }

    void TearDown() override
    {
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished(5000);
        }
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = tolvan::test::privateHomeEnvironment(home, home + "/runtime");
        env.insert("TMPDIR", home + "/tmp");
        env.remove("QT_QPA_PLATFORM");
        return env;
    }

    QStringList logLines() const { return QString::fromUtf8(readAll(logPath)).split(u'\n', Qt::SkipEmptyParts); }
    qsizetype logIndex(const QString& part) const
    {
        const QStringList lines = logLines();
        for (qsizetype i = 0; i < lines.size(); ++i)
            if (lines[i].contains(part))
                return i;
        return -1;
    }
    qsizetype logCount(const QString& part) const { return logLines().filter(part).size(); }

    // Double tap, wait for the overlay, drag, Return.
    void shoot(test::ShotHands& hands, QPoint from, QPoint to)
    {
        const qsizetype shown = logCount("overlay shown");
        ASSERT_TRUE(hands.shoot(from, to, [&] { return logCount("overlay shown") > shown; })) << "no overlay";
    }

    // The program's error output, passed on as it comes and kept.
    void keepErrorOutput()
    {
        app.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        QObject::connect(&app, &QProcess::readyReadStandardError, [this] {
            const QByteArray chunk = app.readAllStandardError();
            fwrite(chunk.constData(), 1, size_t(chunk.size()), stderr);
            errors += QString::fromLocal8Bit(chunk);
        });
    }

    QTemporaryDir temp;
    QString home, project, logPath;
    QProcess app;
    QString errors;
};

} // namespace

TEST_F(MainRoadDesktopTest, FromTheDoubleTapToTheProjectsSessionAndAQuietQuit)
{
    {
        Preferences prefs(home + "/.config/Tolvan/Tolvan.conf");
        prefs.selectProject(project);
        prefs.setHasSeenWelcome(true);
        prefs.setIconHiddenAsked(true);
        prefs.setVoiceEnabled(false);
        prefs.setShareStats(false);
    }
    const QString skill = project + "/.claude/skills/tolvan/SKILL.md";
    ASSERT_TRUE(QDir().mkpath(QFileInfo(skill).path()));
    {
        QFile file(skill);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("---\nname: tolvan\n---\n<!-- tolvan-skill v0 -->\nRead the screenshots.\n");
    }
    PatternWindow pattern;
    pattern.show();
    ASSERT_TRUE(waitUntil([&] { return pattern.isVisible(); }));
    waitUntil([] { return false; }, 300);

    test::ShotHands hands;
    ASSERT_TRUE(hands.ok());
    app.setProcessEnvironment(environment());
    keepErrorOutput();
    const QDateTime started = QDateTime::currentDateTime();
    app.start(test::tolvanProgram(), {});
    ASSERT_TRUE(app.waitForStarted(5000));
    ASSERT_TRUE(waitUntil([&] { return logIndex("[INFO] trigger: listening:") >= 0; }, 15000))
        << logLines().join('\n').toStdString();

    // The launch order as the log shows it.
    const QStringList launch = logLines();
    ASSERT_FALSE(launch.isEmpty());
    EXPECT_TRUE(launch.first().contains("[INFO] app: === Tolvan ")) << launch.first().toStdString();
    const qsizetype settings = logIndex("[INFO] settings: trigger=");
    const qsizetype listening = logIndex("[INFO] trigger: listening: doubleTap(rightCommand) maxHold=300ms maxGap=350ms");
    ASSERT_TRUE(waitUntil([&] { return logIndex("skill updated to v") >= 0; }));
    EXPECT_LT(settings, listening);
    EXPECT_LT(listening, logIndex("skill updated to v"));
    EXPECT_EQ(QString::fromUtf8(readAll(skill)),
              SkillWriter::bundled(QString(SkillWriter::mainTemplate)).value_or("no template"));

    // The first shot.
    const QPoint from(160, 140), to(440, 360);
    shoot(hands, from, to);
    const QString root = project + "/.screenshots";
    QString folder;
    ASSERT_TRUE(waitUntil(
        [&] {
            const QStringList names = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
            for (const QString& name : names)
                if (QFileInfo::exists(root + "/" + name + "/01.webp") &&
                    QFileInfo::exists(root + "/" + name + "/session.md"))
                    folder = root + "/" + name;
            return !folder.isEmpty();
        },
        20000))
        << logLines().join('\n').toStdString();
    waitUntil([] { return false; }, 500);
    const QString name = QFileInfo(folder).fileName();
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d{2}-\\d{2}_\\d{4}$").match(name).hasMatch()) << name.toStdString();
    const QDateTime now = QDateTime::currentDateTime();
    EXPECT_TRUE(name == started.toString("yyyy-MM-dd_HHmm") || name == now.toString("yyyy-MM-dd_HHmm"))
        << name.toStdString();

    const QImage shot = decodeWebP(readAll(folder + "/01.webp"));
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.size(), QSize(to.x() - from.x(), to.y() - from.y()));
    // Each quadrant of the window where the drag crossed it.
    const QPoint split = patternFrame.center() - from + QPoint(1, 1);
    const QPoint samples[4]{QPoint(split.x() / 2, split.y() / 2),
                            QPoint((split.x() + shot.width()) / 2, split.y() / 2),
                            QPoint(split.x() / 2, (split.y() + shot.height()) / 2),
                            QPoint((split.x() + shot.width()) / 2, (split.y() + shot.height()) / 2)};
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(near(shot.pixelColor(samples[i]), quadrants[i]))
            << i << ": " << shot.pixelColor(samples[i]).name().toStdString();

    const std::optional<Session> session = Session::load(folder);
    ASSERT_TRUE(session.has_value());
    ASSERT_EQ(session->entries.size(), 1);
    EXPECT_EQ(session->entries[0].file, "01.webp");
    EXPECT_EQ(session->project, std::optional<QString>("proj"));
    EXPECT_EQ(QString::fromUtf8(readAll(folder + "/session.md")), SessionFormat::render(*session));
    char target[4096] = {};
    const ssize_t length = ::readlink(QFile::encodeName(root + "/latest").constData(), target, sizeof target - 1);
    ASSERT_GT(length, 0);
    EXPECT_EQ(QString::fromLocal8Bit(target, length), name) << "the bare folder name";

    // The second shot joins the session.
    shoot(hands, QPoint(200, 200), QPoint(300, 280));
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(folder + "/02.webp"); }, 20000))
        << logLines().join('\n').toStdString();
    EXPECT_EQ(QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks).size(), 1);

    // SIGTERM: a normal end, and nothing logged after the quit.
    waitUntil([] { return false; }, 500);
    ASSERT_EQ(::kill(pid_t(app.processId()), SIGTERM), 0);
    ASSERT_TRUE(app.waitForFinished(10000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
    const QStringList lines = logLines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().endsWith("[INFO] app: quit")) << lines.last().toStdString();
    // The overlay and the island were drawn whole: Qt had no painter to
    // complain about.
    errors += QString::fromLocal8Bit(app.readAllStandardError());
    const QStringList painterWarnings = test::painterWarnings(errors);
    EXPECT_TRUE(painterWarnings.isEmpty()) << painterWarnings.size() << " painter warnings, the first: "
                                           << painterWarnings.value(0).toStdString();
}
