// Quitting the built program after a working session: shots of a terminal
// with secrets in it, each answered in the secret review, a pinned area,
// the island's launcher open, the review windows open and a note being
// written; then SIGTERM, as a logout sends it. The program ends at once and
// cleanly, its draft on disk with every shot and the note. And a quit in the
// middle of each thing that can be left open (the overlay mid-drag, the
// secret review, a save, the note bar, a reading of the screen, a page
// capture), and a second signal during the teardown. Every copy runs with
// glibc's heap checks and freed memory overwritten, so that a write into an
// object already gone aborts instead of passing unseen.
#include "core/Preferences.h"
#include "session/Session.h"
#include "support/RunningCopy.h"
#include "support/SavedShot.h"
#include "support/ScreenText.h"
#include "support/ServerView.h"
#include "support/ShotHands.h"
#include "support/TestEnvironment.h"
#include "support/TolvanProgram.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvan::test {
namespace {

class QuitAfterSessionDesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!inDesktopSession())
            GTEST_SKIP() << "runs inside tests/support/desktop-session";
        ASSERT_TRUE(QFileInfo(tolvanProgram()).isExecutable()) << tolvanProgram().toStdString();
        ASSERT_FALSE(QStandardPaths::findExecutable("xterm").isEmpty()) << "xterm is installed by scripts/install-deps";
        ASSERT_TRUE(m_temp.isValid());
        ASSERT_TRUE(m_hands.ok());
        ASSERT_TRUE(m_server.ok());
    }

    void TearDown() override
    {
        if (m_terminal.state() != QProcess::NotRunning) {
            m_terminal.kill();
            m_terminal.waitForFinished(5000);
        }
    }

    QString log() const { return m_copy ? m_copy->log() : QString(); }

    // A copy in `home` under the heap checks: glibc checks each block it
    // frees and allocates (abort on a broken one) and fills freed memory.
    void makeCopy(const QString& home, const std::function<void(Preferences&)>& settings)
    {
        m_copy = std::make_unique<RunningCopy>(home, settings);
        ASSERT_TRUE(m_copy->made());
        m_preloaded.clear();
        if (const QString debug = QStringLiteral("/usr/lib/x86_64-linux-gnu/libc_malloc_debug.so.0");
            QFileInfo::exists(debug))
            preload(debug); // MALLOC_CHECK_ needs it since glibc 2.34
        m_copy->setEnv("MALLOC_CHECK_", "3");
        m_copy->setEnv("MALLOC_PERTURB_", "165");
    }
    void preload(const QString& library)
    {
        m_preloaded.append(library);
        m_copy->setEnv("LD_PRELOAD", m_preloaded.join(u':'));
    }

    // Whether one of the copy's threads waits in the kernel at `where`.
    bool threadWaitsIn(const QByteArray& where) const
    {
        const QString tasks = QStringLiteral("/proc/%1/task").arg(m_copy->pid());
        for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (readAll(tasks + "/" + task + "/wchan").trimmed() == where)
                return true;
        return false;
    }

    // A terminal with a key and a token in it, as a user's screen holds them;
    // `filler` lines of text above them make the reading of the screen long.
    void showTerminal(int filler = 0)
    {
        const QString ready = m_temp.path() + "/terminal-ready";
        QFile::remove(ready);
        const QString fill = filler > 0 ? QStringLiteral("for i in $(seq %1); do echo \"line $i of the build log: "
                                                         "compiling module_$i with flags -O2 -g -Wall\"; done; ")
                                              .arg(filler)
                                        : QString();
        const QString script = fill
                               + QStringLiteral("printf '$ cat ~/.aws/credentials\\n[default]\\naws_access_key_id = "
                                                "AKIA4KQZ7RWX2MTB9PLN\\n$ export GITHUB_TOKEN=ghp_Z4kT8mWq2Rx7Lp9Vb3Nc6"
                                                "Hd1Fj5Gs0Ya8UeK\\n'; echo $WINDOWID > %1; exec sleep 600")
                                     .arg(ready);
        const QString geometry = filler > 0 ? QStringLiteral("150x%1+0+0").arg(filler + 6) : QStringLiteral("76x6+60+160");
        m_terminal.start("xterm", {"-geometry", geometry, "+sb", "-fa", "DejaVu Sans Mono", "-fs", "15", "-e",
                                   "sh", "-c", script});
        ASSERT_TRUE(m_terminal.waitForStarted(5000));
        ASSERT_TRUE(waitUntil([&] { return !readAll(ready).trimmed().isEmpty(); }, 15000)) << "xterm did not start";
        const quint64 window = readAll(ready).trimmed().toULongLong();
        ASSERT_TRUE(waitUntil([&] { return m_server.viewable(window); }, 10000));
        m_frame = m_server.geometry(window);
        ASSERT_FALSE(m_frame.isEmpty());
    }

    // One shot of the terminal, its secret review answered with Return.
    void shoot(int n)
    {
        SCOPED_TRACE(n);
        const qsizetype shown = log().count("overlay shown");
        const qsizetype hidden = log().count("privacy: hiding");
        ASSERT_TRUE(m_hands.shoot(m_frame.topLeft() - QPoint(10, 10), m_frame.bottomRight() + QPoint(10, 10),
                                  [&] { return log().count("overlay shown") > shown; }))
            << "no overlay\n"
            << log().toStdString();
        ASSERT_TRUE(waitUntil([&] { return m_server.activeTitle() == "Possible secrets found"; }, 30000))
            << "no review dialog\n"
            << log().toStdString();
        m_hands.tapKey(ShotHands::keyReturn);
        ASSERT_TRUE(waitUntil([&] { return log().count("privacy: hiding") > hidden; }, 10000)) << log().toStdString();
        ASSERT_TRUE(waitUntil([&] { return log().count("saved 1 image(s)") >= n; }, 15000)) << log().toStdString();
    }

    // An area pinned through the taskbar's item: the overlay, a drag, Return.
    void pin()
    {
        const qsizetype shown = log().count("overlay shown");
        const QList<quint64> before = m_copy->windows(m_server);
        ASSERT_TRUE(m_copy->hand({"--taskbar-action=pin"}));
        ASSERT_TRUE(waitUntil([&] { return log().count("overlay shown") > shown; }, 10000)) << log().toStdString();
        ASSERT_TRUE(waitUntil([&] { return newWindowHasKeyboard(before); }, 10000))
            << "the overlay did not take the keyboard";
        // The press, the drag and Return reach the overlay in that order.
        m_hands.drag(QPoint(300, 500), QPoint(700, 800));
        m_hands.tapKey(ShotHands::keyReturn);
        ASSERT_TRUE(waitUntil([&] { return log().contains("area pinned"); }, 10000)) << log().toStdString();
    }

    // The copy's panels along the top of the screen: the launcher's resting
    // island, and the island's message while one shows.
    QList<quint64> topPanels()
    {
        QList<quint64> found;
        for (const quint64 id : m_copy->windows(m_server))
            if (m_server.geometry(id).top() == 0)
                found.append(id);
        return found;
    }
    int paintedHeight(quint64 id) { return m_server.shape(id, XCB_SHAPE_SK_BOUNDING).boundingRect().height(); }

    // The launcher, opened as a user opens it: once the island's message
    // after the last shot is gone, the pointer goes up to the resting island
    // at the top of the screen and stays there. Open, it paints more.
    void openLauncher()
    {
        ASSERT_TRUE(waitUntil([&] { return topPanels().size() == 1; }, 15000)) << "the island's message stays";
        const quint64 launcher = topPanels().first();
        const int resting = paintedHeight(launcher);
        const int middle = QGuiApplication::primaryScreen()->geometry().center().x();
        for (const int y : {300, 150, 60, 20, 8, 2}) {
            m_hands.moveTo(QPoint(middle, y));
            m_hands.sync();
        }
        ASSERT_TRUE(waitUntil([&] { return paintedHeight(launcher) > resting + 20; }, 5000))
            << "the launcher did not open";
    }

    // Whether the keyboard is on one of the copy's windows.
    bool hasKeyboard() { return m_server.keyboardIn(m_copy->windows(m_server)); }
    // Whether a window of the copy that was not shown in `before` has the
    // keyboard: with other windows of the copy open, one of them may hold
    // it until the new one takes it, and what is typed meanwhile goes there.
    bool newWindowHasKeyboard(const QList<quint64>& before)
    {
        QList<quint64> shown = m_copy->windows(m_server);
        shown.removeIf([&](quint64 id) { return before.contains(id); });
        return m_server.keyboardIn(shown);
    }

    // What the screen shows where the copy's window with the keyboard is.
    QImage keyboardWindow()
    {
        for (const quint64 id : m_copy->windows(m_server))
            if (m_server.keyboardIn({id})) {
                const QRect frame = m_server.geometry(id);
                return QGuiApplication::primaryScreen()
                    ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
                    .toImage();
            }
        return {};
    }

    bool titled(const QString& title)
    {
        const QList<quint64> windows = m_copy->windows(m_server);
        return std::any_of(windows.cbegin(), windows.cend(), [&](quint64 id) { return m_server.title(id) == title; });
    }

    // The draft the shots and the note went into.
    std::optional<Session> draft() const
    {
        QDirIterator files(m_copy->dataFolder() + "/Review/Drafts", {"session.json"}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext())
            if (const std::optional<Session> session = Session::load(QFileInfo(files.next()).path()))
                return session;
        return std::nullopt;
    }

    QTemporaryDir m_temp;
    ServerView m_server;
    ShotHands m_hands;
    QProcess m_terminal;
    QRect m_frame;
    std::unique_ptr<RunningCopy> m_copy;
    QStringList m_preloaded;
};

TEST_F(QuitAfterSessionDesktopTest, SigtermEndsTheProgramWithinASecondWithTheDraftSaved)
{
    ASSERT_NO_FATAL_FAILURE(showTerminal());
    ASSERT_NO_FATAL_FAILURE(makeCopy(m_temp.path(), [](Preferences& prefs) { prefs.setModeRaw("review"); }));
    ASSERT_TRUE(m_copy->start()) << log().toStdString();
    ASSERT_TRUE(waitUntil([&] { return log().contains("[INFO] trigger: listening:"); }, 15000)) << log().toStdString();

    constexpr int shots = 5;
    for (int n = 1; n <= shots; ++n)
        ASSERT_NO_FATAL_FAILURE(shoot(n));
    ASSERT_NO_FATAL_FAILURE(openLauncher());
    ASSERT_NO_FATAL_FAILURE(pin());

    // The review windows.
    ASSERT_TRUE(m_copy->hand({"--taskbar-action=myEdits"}));
    ASSERT_TRUE(waitUntil([&] { return titled("My edits"); }, 15000)) << log().toStdString();
    ASSERT_TRUE(m_copy->hand({"--taskbar-action=edits"}));
    ASSERT_TRUE(waitUntil([&] { return titled("Edits"); }, 15000)) << log().toStdString();
    // A note without a screenshot, being written when the session ends.
    const QString note = QStringLiteral("the header is grey");
    const QList<quint64> before = m_copy->windows(m_server);
    ASSERT_TRUE(m_copy->hand({"--taskbar-action=note"}));
    ASSERT_TRUE(waitUntil([&] { return log().contains("note without a screenshot: bar opened"); }, 10000));
    ASSERT_TRUE(waitUntil([&] { return newWindowHasKeyboard(before); }, 10000))
        << "the note bar did not take the keyboard from the Edits window";
    m_hands.type(note);
    // The words show in the bar: the program has them all before the signal.
    QImage bar;
    ASSERT_TRUE(waitUntil([&] { return readText(bar = keyboardWindow()).contains(note); }, 10000))
        << "the bar shows: " << readText(bar).toStdString();

    QElapsedTimer took;
    took.start();
    ASSERT_EQ(::kill(pid_t(m_copy->pid()), SIGTERM), 0);
    const bool ended = waitUntil([&] { return !m_copy->running(); }, 5000);
    const qint64 ms = took.elapsed();
    ASSERT_TRUE(ended) << "still running 5 s after SIGTERM";
    EXPECT_LT(ms, 1000);
    EXPECT_EQ(m_copy->stop(), 0) << "ended by a crash\n" << log().toStdString();
    EXPECT_TRUE(m_copy->logLines().value(m_copy->logLines().size() - 1).endsWith("app: quit")) << log().toStdString();
    EXPECT_TRUE(m_copy->errorLines().isEmpty()) << m_copy->errorLines().join(u'\n').toStdString();

    const std::optional<Session> saved = draft();
    ASSERT_TRUE(saved) << "no draft";
    EXPECT_EQ(std::count_if(saved->entries.cbegin(), saved->entries.cend(),
                            [](const SessionEntry& entry) { return !entry.isOverview(); }),
              shots);
    const QList<TextNote> notes = saved->notes.value_or(QList<TextNote>{});
    ASSERT_EQ(notes.size(), 1) << "the note being written is saved with the draft";
    EXPECT_EQ(notes.first().text, note);
}

// SIGTERM in the middle of each thing a user can leave open. Whatever is
// under way ends with the program, quietly: status 0, "quit" the log's last
// line, no error (a reading stopped by the quit is no fault of the
// engine), and no write into an object already gone.
TEST_F(QuitAfterSessionDesktopTest, SigtermInTheMiddleOfEachOpenThingEndsCleanly)
{
    enum class Open { overlayMidDrag, secretReview, saving, noteBar, screenReading, pageCapture };
    const struct {
        Open open;
        const char* name;
    } cases[] = {
        {Open::overlayMidDrag, "the overlay, mid-drag"},
        {Open::secretReview, "the secret review waiting"},
        {Open::saving, "a save"},
        {Open::noteBar, "the note bar with words"},
        {Open::screenReading, "a reading of a screen full of text"},
        {Open::pageCapture, "a page capture"},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ++round;
        const bool fullScreen = c.open == Open::screenReading || c.open == Open::pageCapture;
        ASSERT_NO_FATAL_FAILURE(showTerminal(fullScreen ? 44 : 0));
        const QString home = m_temp.path() + QStringLiteral("/home-%1").arg(round);
        ASSERT_NO_FATAL_FAILURE(makeCopy(home, [](Preferences& prefs) { prefs.setModeRaw("review"); }));
        ASSERT_TRUE(m_copy->start()) << log().toStdString();
        ASSERT_TRUE(waitUntil([&] { return log().contains("[INFO] trigger: listening:"); }, 15000))
            << log().toStdString();
        const auto shown = [&] { return log().contains("overlay shown"); };

        switch (c.open) {
        case Open::overlayMidDrag:
            m_hands.moveTo(QPoint(20, 20));
            m_hands.trigger();
            ASSERT_TRUE(waitUntil(shown, 10000)) << log().toStdString();
            ASSERT_TRUE(waitUntil([&] { return hasKeyboard(); }, 10000)) << "the overlay did not take the keyboard";
            m_hands.hold(m_frame.topLeft(), m_frame.bottomRight());
            break;
        case Open::secretReview:
        case Open::saving:
            ASSERT_TRUE(m_hands.shoot(m_frame.topLeft() - QPoint(10, 10), m_frame.bottomRight() + QPoint(10, 10), shown))
                << log().toStdString();
            ASSERT_TRUE(waitUntil([&] { return m_server.activeTitle() == "Possible secrets found"; }, 30000))
                << "no review dialog\n"
                << log().toStdString();
            if (c.open == Open::saving) {
                m_hands.tapKey(ShotHands::keyReturn);
                ASSERT_TRUE(waitUntil([&] { return log().contains("privacy: hiding"); }, 10000)) << log().toStdString();
            }
            break;
        case Open::noteBar:
            ASSERT_TRUE(m_copy->hand({"--taskbar-action=note"}));
            ASSERT_TRUE(waitUntil([&] { return hasKeyboard(); }, 10000)) << "the note bar did not take the keyboard";
            m_hands.type(QStringLiteral("left open"));
            ASSERT_TRUE(waitUntil([&] { return readText(keyboardWindow()).contains("left open"); }, 10000));
            break;
        case Open::screenReading:
            // The reading of the whole screen starts as the overlay shows.
            m_hands.moveTo(QPoint(20, 20));
            m_hands.trigger();
            ASSERT_TRUE(waitUntil(shown, 10000)) << log().toStdString();
            break;
        case Open::pageCapture:
            // The page's area is chosen in the overlay; the scrolling starts.
            ASSERT_TRUE(m_copy->hand({"--taskbar-action=page"}));
            ASSERT_TRUE(waitUntil(shown, 15000)) << log().toStdString();
            ASSERT_TRUE(waitUntil([&] { return hasKeyboard(); }, 10000)) << "the overlay did not take the keyboard";
            m_hands.drag(m_frame.topLeft() + QPoint(40, 40), m_frame.bottomRight() - QPoint(40, 40));
            m_hands.tapKey(ShotHands::keyReturn);
            ASSERT_TRUE(waitUntil([&] { return log().contains("page: "); }, 15000)) << log().toStdString();
            break;
        }

        ASSERT_EQ(::kill(pid_t(m_copy->pid()), SIGTERM), 0);
        ASSERT_TRUE(waitUntil([&] { return !m_copy->running(); }, 10000)) << "still running 10 s after SIGTERM";
        m_hands.release();
        EXPECT_EQ(m_copy->stop(), 0) << "ended by a crash\n" << log().toStdString();
        const QStringList lines = m_copy->logLines();
        EXPECT_TRUE(lines.value(lines.size() - 1).endsWith("app: quit")) << log().toStdString();
        EXPECT_TRUE(m_copy->errorLines().isEmpty()) << m_copy->errorLines().join(u'\n').toStdString();
        m_copy.reset();
        m_terminal.kill();
        m_terminal.waitForFinished(5000);
    }
}

// A second quit signal while the first one's teardown runs is let go: the
// program ends as for one quit, with status 0. The signals keep coming
// until the process is gone, so some land in every part of the teardown.
TEST_F(QuitAfterSessionDesktopTest, ASecondSignalDuringTheTeardownIsLetGo)
{
    ASSERT_NO_FATAL_FAILURE(makeCopy(m_temp.path(), {}));
    ASSERT_TRUE(m_copy->start()) << log().toStdString();
    ASSERT_TRUE(waitUntil([&] { return log().contains("[INFO] trigger: listening:"); }, 15000)) << log().toStdString();
    const pid_t pid = pid_t(m_copy->pid());
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    ASSERT_TRUE(waitUntil([&] { return log().contains("app: quit"); }, 10000)) << log().toStdString();
    // Until it is reaped the pid stays this process's, a zombie at worst.
    while (m_copy->running() && ::kill(pid, SIGTERM) == 0)
        waitUntil([] { return false; }, 1);
    EXPECT_EQ(m_copy->stop(), 0) << "a second signal ended the teardown\n" << log().toStdString();
    EXPECT_EQ(m_copy->logCount("app: quit"), 1);
}

// The quit signal lands in the same turn of the event loop as the
// display's answer to the overlay's first frame (a library preloaded into
// the copy sends it just as that answer is first looked for): whatever
// that turn still runs comes before "quit", which stays the last line.
TEST_F(QuitAfterSessionDesktopTest, NothingIsLoggedAfterQuitWhenTheSignalComesWithTheOverlaysFirstFrame)
{
    ASSERT_NO_FATAL_FAILURE(makeCopy(m_temp.path(), {}));
    preload(QStringLiteral(TOLVAN_TERM_AT_REPLY_LIBRARY));
    m_copy->setEnv("TOLVAN_TERM_AT_REPLY", "1");
    ASSERT_TRUE(m_copy->start()) << log().toStdString();
    ASSERT_TRUE(waitUntil([&] { return log().contains("[INFO] trigger: listening:"); }, 15000)) << log().toStdString();
    m_hands.moveTo(QPoint(20, 20));
    m_hands.trigger();
    ASSERT_TRUE(waitUntil([&] { return !m_copy->running(); }, 15000)) << "no signal came\n" << log().toStdString();
    EXPECT_EQ(m_copy->stop(), 0) << "ended by a crash\n" << log().toStdString();
    EXPECT_TRUE(log().contains("overlay shown")) << log().toStdString();
    const QStringList lines = m_copy->logLines();
    EXPECT_TRUE(lines.value(lines.size() - 1).endsWith("app: quit")) << log().toStdString();
    EXPECT_EQ(m_copy->logCount("app: quit"), 1);
    EXPECT_TRUE(m_copy->errorLines().isEmpty()) << m_copy->errorLines().join(u'\n').toStdString();
}

// The overlay's reading of the screen starts the text engines. One that is
// still starting when the quit comes (here it never can: its model is a
// pipe no one writes to) holds neither the quit nor the process's end.
TEST_F(QuitAfterSessionDesktopTest, TextEnginesStillStartingDoNotHoldTheQuit)
{
    const QString tessdata = m_temp.path() + "/tessdata";
    ASSERT_TRUE(QDir().mkpath(tessdata));
    const QByteArray model = QFile::encodeName(tessdata + "/eng.traineddata");
    ASSERT_EQ(::mkfifo(model.constData(), 0600), 0);
    ASSERT_NO_FATAL_FAILURE(makeCopy(m_temp.path() + "/home", {}));
    m_copy->setEnv("TESSDATA_PREFIX", tessdata);
    ASSERT_TRUE(m_copy->start()) << log().toStdString();
    ASSERT_TRUE(waitUntil([&] { return log().contains("[INFO] trigger: listening:"); }, 15000)) << log().toStdString();
    m_hands.moveTo(QPoint(20, 20));
    m_hands.trigger();
    ASSERT_TRUE(waitUntil([&] { return log().contains("overlay shown"); }, 10000)) << log().toStdString();
    // An engine opens its model: the open waits for a writer.
    ASSERT_TRUE(waitUntil([&] { return threadWaitsIn("wait_for_partner"); }, 15000)) << "no engine started";

    QElapsedTimer took;
    took.start();
    ASSERT_EQ(::kill(pid_t(m_copy->pid()), SIGTERM), 0);
    const bool ended = waitUntil([&] { return !m_copy->running(); }, 10000);
    const qint64 ms = took.elapsed();
    if (!ended) {
        // Let the engine's open go, so that the copy can end.
        const int writer = ::open(model.constData(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
    }
    ASSERT_TRUE(ended) << "still running 10 s after SIGTERM\n" << log().toStdString();
    EXPECT_LT(ms, 2000);
    EXPECT_EQ(m_copy->stop(), 0) << "ended by a crash\n" << log().toStdString();
    const QStringList lines = m_copy->logLines();
    EXPECT_TRUE(lines.value(lines.size() - 1).endsWith("app: quit")) << log().toStdString();
    EXPECT_TRUE(m_copy->errorLines().isEmpty()) << m_copy->errorLines().join(u'\n').toStdString();
}

} // namespace
} // namespace tolvan::test
