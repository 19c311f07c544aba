// The selection overlay of the built program on a machine kept busy by
// another program: the program and a processor hog share the same two
// processors, the screen is a page full of text (every shot's screen and
// areas are read), and a shot of three areas is followed at once by the
// next shot, while the first one's areas are still being read. The next
// overlay comes in its usual time, and its "overlay first frame painted"
// line tells when the display had the overlay's first frame that the user
// sees, the one that darkens the screen: the screen, read over X while the
// line is waited for, darkens within a moment of the line, not seconds
// after it. The screen at the line goes to /tmp/overlay-first-frame-png/.
#include "core/Preferences.h"
#include "support/RunningCopy.h"
#include "support/ServerView.h"
#include "support/ShotHands.h"
#include "support/StillWindow.h"
#include "support/TestEnvironment.h"
#include "support/TolvanProgram.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <sched.h>

#include <algorithm>
#include <optional>

namespace tolvan::test {
namespace {

const QString pictures = QStringLiteral("/tmp/overlay-first-frame-png");

// A light page of prose, as a document fills a screen: much to read, no
// secret in it (no review stops the shot).
QImage proseScreen(QSize size)
{
    QImage page(size, QImage::Format_RGB32);
    page.fill(QColor(236, 234, 228));
    QPainter painter(&page);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(15);
    painter.setFont(font);
    painter.setPen(QColor(30, 30, 40));
    static const QStringList words{
        QStringLiteral("the"),     QStringLiteral("meeting"), QStringLiteral("moved"),  QStringLiteral("to"),
        QStringLiteral("Thursday"), QStringLiteral("because"), QStringLiteral("several"), QStringLiteral("people"),
        QStringLiteral("asked"),   QStringLiteral("for"),     QStringLiteral("more"),   QStringLiteral("time"),
        QStringLiteral("review"),  QStringLiteral("draft"),   QStringLiteral("report"), QStringLiteral("budget"),
        QStringLiteral("numbers"), QStringLiteral("and"),     QStringLiteral("notes"),  QStringLiteral("below")};
    int n = 0;
    // A margin on the left stays plain: the test watches it darken.
    for (int y = 24; y < size.height() - 24; y += 22) {
        QString line;
        while (line.size() < (size.width() - 200) / 9)
            line += words[(n++ * 7) % words.size()] + u' ';
        painter.drawText(QPoint(160, y), line);
    }
    return page;
}

// The first `count` processors this process may run on, or none when it
// may run on fewer.
std::optional<cpu_set_t> firstProcessors(int count)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0)
        return std::nullopt;
    cpu_set_t chosen;
    CPU_ZERO(&chosen);
    int taken = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && taken < count; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &chosen);
            ++taken;
        }
    return taken == count ? std::optional<cpu_set_t>(chosen) : std::nullopt;
}

class OverlayFirstFrameDesktopTest : public ::testing::Test {
protected:
    static constexpr int processors = 2;

    void SetUp() override
    {
        if (!inDesktopSession())
            GTEST_SKIP() << "runs inside tests/support/desktop-session";
        ASSERT_TRUE(QFileInfo(tolvanProgram()).isExecutable()) << tolvanProgram().toStdString();
        ASSERT_FALSE(QStandardPaths::findExecutable("stress").isEmpty()) << "stress is installed by scripts/install-deps";
        ASSERT_TRUE(m_temp.isValid());
        ASSERT_TRUE(m_hands.ok());
        ASSERT_TRUE(m_server.ok());
        QDir().mkpath(pictures);
        m_screen = QGuiApplication::primaryScreen()->geometry();
        // The program, the hog and this test on the same two processors, as
        // on a busy two-core machine: what this thread starts inherits them.
        const std::optional<cpu_set_t> two = firstProcessors(processors);
        ASSERT_TRUE(two.has_value()) << "needs two processors";
        ASSERT_EQ(sched_getaffinity(0, sizeof(m_affinity), &m_affinity), 0);
        ASSERT_EQ(sched_setaffinity(0, sizeof(*two), &*two), 0);
        m_pinned = true;
    }

    void TearDown() override
    {
        if (m_hog.state() != QProcess::NotRunning) {
            m_hog.terminate();
            if (!m_hog.waitForFinished(5000)) {
                m_hog.kill();
                m_hog.waitForFinished(5000);
            }
        }
        if (m_copy)
            m_copy->stop();
        if (m_pinned)
            sched_setaffinity(0, sizeof(m_affinity), &m_affinity);
    }

    QString log() const { return m_copy ? m_copy->log() : QString(); }

    // The log's lines holding `part`.
    QStringList lines(const QString& part) const { return m_copy->logLines().filter(part); }

    // When a log line was written, in ms since the epoch.
    static std::optional<qint64> stamp(const QString& line)
    {
        const QDateTime at = QDateTime::fromString(line.left(23), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        return at.isValid() ? std::optional<qint64>(at.toMSecsSinceEpoch()) : std::nullopt;
    }

    // The screen's pixel at the plain margin of the page, read over X.
    QRgb margin()
    {
        const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0, 40, m_screen.height() / 2, 1, 1).toImage();
        return shot.isNull() ? QRgb(0) : shot.pixel(0, 0);
    }
    static bool darkened(QRgb pixel) { return qGray(pixel) < 200; }

    QTemporaryDir m_temp;
    ShotHands m_hands;
    ServerView m_server;
    QRect m_screen;
    cpu_set_t m_affinity{};
    bool m_pinned = false;
    QProcess m_hog;
    std::unique_ptr<RunningCopy> m_copy;
};

TEST_F(OverlayFirstFrameDesktopTest, FirstFrameLineTellsWhenTheScreenShowsTheOverlay)
{
    StillWindow page(m_screen);
    ASSERT_TRUE(page.ok());
    page.lower();
    page.draw(proseScreen(m_screen.size()));
    ASSERT_GT(qGray(margin()), 220) << "the page's margin is not light";

    const QString home = m_temp.path() + "/home";
    // With a project chosen, a shot takes areas until Return.
    m_copy = std::make_unique<RunningCopy>(home, [&](Preferences& prefs) { prefs.selectProject(home + "/proj"); });
    ASSERT_TRUE(m_copy->made());
    ASSERT_TRUE(m_copy->start());
    ASSERT_TRUE(waitUntil([&] { return log().contains("trigger: listening:"); }, 20000)) << log().toStdString();

    // Every processor the program has is taken by another program.
    m_hog.setStandardOutputFile(QProcess::nullDevice());
    m_hog.setStandardErrorFile(QProcess::nullDevice());
    m_hog.start(QStringLiteral("stress"), {QStringLiteral("-c"), QString::number(processors)});
    ASSERT_TRUE(m_hog.waitForStarted(5000));

    // Three areas of prose, Return, and at once (its files written) the
    // next shot, while the areas' text is still being read.
    const int w = m_screen.width();
    const int h = m_screen.height();
    const QList<QRect> areas{QRect(200, 80, w / 3, h / 3), QRect(w / 2, 120, w / 3, h / 3),
                             QRect(240, h / 2 + 40, w / 2, h / 3)};
    const qsizetype shown = lines("overlay shown").size();
    m_hands.moveTo(QPoint(20, 20));
    m_hands.tapKey(ShotHands::keySuperR);
    m_hands.tapKey(ShotHands::keySuperR);
    ASSERT_TRUE(waitUntil([&] { return lines("overlay first frame").size() > shown; }, 60000)) << log().toStdString();
    ASSERT_TRUE(waitUntil([&] { return m_server.keyboardIn(m_copy->windows(m_server)); }, 30000));
    for (const QRect& area : areas)
        m_hands.drag(area.topLeft(), area.bottomRight());
    m_hands.tapKey(ShotHands::keyReturn);
    ASSERT_TRUE(waitUntil([&] { return log().contains("output: saved "); }, 120000)) << log().toStdString();
    ASSERT_TRUE(waitUntil([&] { return !darkened(margin()); }, 30000)) << "the first overlay stays on the screen";

    const qsizetype painted = lines("overlay first frame").size();
    m_hands.tapKey(ShotHands::keySuperR);
    m_hands.tapKey(ShotHands::keySuperR);
    const qint64 tapped = QDateTime::currentMSecsSinceEpoch();
    // The screen, read over and over until it darkens; the line, read as it
    // comes.
    std::optional<qint64> seen;
    std::optional<QString> line;
    QImage before;
    const bool came = waitUntil(
        [&] {
            if (!line && lines("overlay first frame").size() > painted)
                line = lines("overlay first frame").last();
            if (!seen && darkened(margin()))
                seen = QDateTime::currentMSecsSinceEpoch();
            if (line && before.isNull())
                before = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            return line && seen;
        },
        120000);
    if (!before.isNull())
        before.save(pictures + "/at-the-line.png");
    ASSERT_TRUE(came) << "line: " << line.value_or(QStringLiteral("none")).toStdString()
                      << ", darkened: " << (seen ? "yes" : "no") << "\n"
                      << log().toStdString();
    const std::optional<qint64> written = stamp(*line);
    ASSERT_TRUE(written.has_value()) << line->toStdString();
    const qint64 lineAfterTap = *written - tapped;
    const qint64 screenAfterLine = *seen - *written;
    std::fprintf(stderr, "first frame line %lld ms after the tap; the screen darkened %lld ms after the line: %s\n",
                 static_cast<long long>(lineAfterTap), static_cast<long long>(screenAfterLine), qPrintable(*line));
    // The darkening is on the screen when the line is written: what is left
    // is this test's own reading of the screen and the log on a busy
    // machine, which a second and a half covers many times over. A line
    // written before the frame reached the display was seconds ahead of it.
    EXPECT_LE(screenAfterLine, 1500) << qPrintable(*line);
    // The overlay does not wait for the last shot's readings, which take
    // tens of seconds here.
    EXPECT_LE(lineAfterTap, 10000) << qPrintable(*line);
    m_hands.tapKey(0xff1b); // Escape
}

} // namespace
} // namespace tolvan::test
