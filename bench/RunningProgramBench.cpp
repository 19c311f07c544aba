// The built program as a user meets it, driven on a real desktop (run inside
// tests/support/desktop-session; TOLVAN_DESKTOP_SCREEN=3840x2160x24 gives it
// a 4K screen): a busy picture on the desktop, then shot after shot through
// XTest, with a project chosen (areas are taken until Return). Each shot is
// the trigger's double tap, the drag, Return and the file's appearance in
// the project's session; every third shot has three areas
// (with their overview), the others one area of the whole screen, and the
// next shot follows as soon as the program has said it saved the last one
// (its files come before that; a trigger before the shot is over is taken
// for one during the capture and starts nothing).
//
// Reported (min/median/max where there are several):
//   first_paint      the second tap → the overlay's "first frame painted"
//                    line, from the second shot on; after_multi only for the
//                    shots right after a three-area shot. The line is the
//                    first frame that shows the overlay's layer (the fade's
//                    first, the picture alone, looks like the screen), written
//                    once the display has answered a question sent after
//                    that frame: the frame is on the screen by then
//   paint_to_screen  the frame's paint → the display's answer, from the same
//                    line ("on the screen N ms after its paint")
//   freeze           the program's own "frozen display … in N ms"
//   return_to_file   Return → the one-area shot's file on disk (the user's
//                    pause before it: TOLVAN_BENCH_PAUSE_MS, 100 by default);
//                    split by the program's log into return_to_closed (Return
//                    → "overlay closed"), closed_to_checked (→ the secret
//                    step's "privacy: found" line) and checked_to_saved (→
//                    "output: saved", the image encoded and written)
//   rss              at start, after the shots, its peak, and 70 s after the
//                    last shot, when the program has given back what it kept
//                    warm for a burst (TOLVAN_BENCH_SMAPS=<file> keeps its
//                    memory map then, and <file>.shots the map right after
//                    the shots; TOLVAN_BENCH_LOG=<file> its log)
//   taps_during_the_last_save  double taps the program let go because the
//                    last shot was not over yet (each is tapped again)
//   burst            the shots from the first tap to the last shot's files,
//                    the user's pauses included (the pace of the burst)
//   cold             the first shot after that idling: first paint and
//                    Return → file
// The in-process save (ShotSaveBench) is the figure to read beside it.
// Without a desktop the benchmark skips.
#include "BenchProgram.h"
#include "core/Preferences.h"

#include "support/ProcessEnvironment.h"
#include "support/ShotHands.h"
#include "support/WaitUntil.h"
#include "DesktopPicture.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <xcb/xcb.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

using namespace tolvan;
using test::waitUntil;
using bench::program;

namespace {

// The user's pause between the overlay's first frame and Return, in ms
// (TOLVAN_BENCH_PAUSE_MS; 100 by default): the screen is read meanwhile.
int userPauseMs()
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("TOLVAN_BENCH_PAUSE_MS", &ok);
    return ok ? std::max(ms, 0) : 100;
}

void pause(int ms)
{
    waitUntil([] { return false; }, ms);
}

// The desktop's background: the busy 4K picture, scaled to the screen, as
// the root window's background pixmap.
bool paintDesktop(xcb_connection_t* c, const xcb_screen_t* screen)
{
    if (screen->root_depth != 24)
        return false;
    const QImage picture = bench::desktopPicture()
                               .scaled(screen->width_in_pixels, screen->height_in_pixels)
                               .convertToFormat(QImage::Format_RGB32);
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, 24, pixmap, screen->root, screen->width_in_pixels, screen->height_in_pixels);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, pixmap, 0, nullptr);
    // In strips: one request may not carry a whole 4K screen.
    constexpr int strip = 64;
    for (int y = 0; y < picture.height(); y += strip) {
        const int rows = std::min(strip, picture.height() - y);
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, quint16(picture.width()), quint16(rows), 0,
                      qint16(y), 0, 24, quint32(picture.bytesPerLine() * rows), picture.constScanLine(y));
    }
    const quint32 background = pixmap;
    xcb_change_window_attributes(c, screen->root, XCB_CW_BACK_PIXMAP, &background);
    xcb_clear_area(c, 0, screen->root, 0, 0, 0, 0);
    xcb_free_gc(c, gc);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return true;
}

// Copies the program's memory map into TOLVAN_BENCH_SMAPS (with `suffix`).
void keepMemoryMap(qint64 pid, const QString& suffix)
{
    const QByteArray keep = qgetenv("TOLVAN_BENCH_SMAPS");
    if (keep.isEmpty())
        return;
    QFile from(QStringLiteral("/proc/%1/smaps").arg(pid));
    QFile to(QString::fromLocal8Bit(keep) + suffix);
    if (from.open(QIODevice::ReadOnly) && to.open(QIODevice::WriteOnly))
        to.write(from.readAll());
}

qint64 statusKB(qint64 pid, const QByteArray& field)
{
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith(field + ":"))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toLongLong();
    return -1;
}

// The program in a home of its own, with its log read as it grows.
class Program {
public:
    bool start()
    {
        if (!m_home.isValid())
            return false;
        const QString home = m_home.path();
        for (const char* sub : {".config", ".local/share", ".local/state", ".cache", "tmp", "runtime", "proj"})
            QDir().mkpath(home + "/" + sub);
        QFile::setPermissions(home + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        {
            Preferences prefs(home + "/.config/Tolvan/Tolvan.conf");
            prefs.setHasSeenWelcome(true);
            prefs.setIconHiddenAsked(true);
            prefs.setVoiceEnabled(false);
            prefs.setShareStats(false);
            // With a project every shot takes areas until Return.
            prefs.selectProject(home + "/proj");
        }
        QProcessEnvironment env = test::privateHomeEnvironment(home, home + "/runtime");
        env.insert("TMPDIR", home + "/tmp");
        env.remove("QT_QPA_PLATFORM"); // the bench draws offscreen, the program on the desktop
        m_process.setProcessEnvironment(env);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start(program(), {});
        return m_process.waitForStarted(5000) && waitFor("trigger: listening:", 20000).has_value();
    }

    ~Program()
    {
        // TOLVAN_BENCH_LOG names a file for the program's whole log.
        if (const QByteArray keep = qgetenv("TOLVAN_BENCH_LOG"); !keep.isEmpty()) {
            QFile::remove(QString::fromLocal8Bit(keep));
            QFile::copy(m_home.path() + "/.local/state/Tolvan/tolvan.log", QString::fromLocal8Bit(keep));
        }
        if (m_process.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(m_process.processId()), SIGTERM);
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished(1000);
    }

    qint64 pid() const { return m_process.processId(); }
    QString shots() const { return m_home.path() + "/proj/.screenshots"; }

    // The time (ms since the epoch) of the next new log line holding `part`.
    std::optional<qint64> waitFor(const QString& part, int ms = 10000)
    {
        std::optional<qint64> at;
        waitUntil(
            [&] {
                readLog();
                while (m_next < m_lines.size() && !at) {
                    const QString& line = m_lines[m_next++];
                    if (line.contains(part))
                        at = stamp(line);
                }
                return at.has_value();
            },
            ms);
        return at;
    }

    // The next new log line holding one of `parts`; none when there is
    // none yet.
    std::optional<QString> nextOf(const QStringList& parts)
    {
        readLog();
        while (m_next < m_lines.size()) {
            const QString& line = m_lines[m_next++];
            for (const QString& part : parts)
                if (line.contains(part))
                    return line;
        }
        return std::nullopt;
    }

    // The time a log line was written (ms since the epoch).
    static std::optional<qint64> stampOf(const QString& line) { return stamp(line); }

    // The milliseconds from the overlay's last first frame to the display's
    // answer, as its "first frame painted" line says them.
    std::optional<double> lastPaintToScreenMs()
    {
        readLog();
        static const QString said = QStringLiteral("on the screen ");
        for (qsizetype i = m_lines.size() - 1; i >= 0; --i) {
            if (!m_lines[i].contains(QStringLiteral("overlay first frame painted")))
                continue;
            const qsizetype at = m_lines[i].indexOf(said);
            if (at < 0)
                return std::nullopt;
            bool ok = false;
            const double ms = m_lines[i].mid(at + said.size()).section(u' ', 0, 0).toDouble(&ok);
            return ok ? std::optional<double>(ms) : std::nullopt;
        }
        return std::nullopt;
    }

    // The last "frozen display …" line's milliseconds.
    std::optional<double> lastFreezeMs()
    {
        readLog();
        for (qsizetype i = m_lines.size() - 1; i >= 0; --i) {
            const qsizetype at = m_lines[i].indexOf(QStringLiteral("frozen display "));
            if (at < 0)
                continue;
            const QStringList words = m_lines[i].mid(at).split(u' ');
            if (words.size() >= 2 && words.last() == u"ms")
                return words[words.size() - 2].toDouble();
        }
        return std::nullopt;
    }

    // The time of the last line of the log holding `part`, of those written
    // since skipLog().
    std::optional<qint64> lastStamp(const QString& part)
    {
        readLog();
        for (qsizetype i = m_lines.size() - 1; i >= m_skipped; --i)
            if (m_lines[i].contains(part))
                return stamp(m_lines[i]);
        return std::nullopt;
    }

    // The last lines of the log, for a shot that went wrong.
    QString tail(int count)
    {
        readLog();
        return m_lines.mid(std::max<qsizetype>(0, m_lines.size() - count)).join(u'\n');
    }

    // Lets the lines written so far go unread.
    void skipLog()
    {
        readLog();
        m_next = m_lines.size();
        m_skipped = m_next;
    }

private:
    void readLog()
    {
        QFile file(m_home.path() + "/.local/state/Tolvan/tolvan.log");
        if (!file.open(QIODevice::ReadOnly) || !file.seek(m_read))
            return;
        m_partial += file.readAll();
        m_read = file.pos();
        qsizetype end;
        while ((end = m_partial.indexOf('\n')) >= 0) {
            m_lines.append(QString::fromUtf8(m_partial.left(end)));
            m_partial.remove(0, end + 1);
        }
    }

    static std::optional<qint64> stamp(const QString& line)
    {
        const QDateTime at = QDateTime::fromString(line.left(23), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        return at.isValid() ? std::optional<qint64>(at.toMSecsSinceEpoch()) : std::nullopt;
    }

    QTemporaryDir m_home{QDir::tempPath() + "/tolvan-running-XXXXXX"};
    QProcess m_process;
    qint64 m_read = 0;
    QByteArray m_partial;
    QStringList m_lines;
    qsizetype m_next = 0;
    qsizetype m_skipped = 0;
};

QSet<QString> imagesIn(const QString& folder)
{
    QSet<QString> found;
    QDirIterator it(folder, {QStringLiteral("*.webp"), QStringLiteral("*.png"), QStringLiteral("*.jpg")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found.insert(it.next());
    return found;
}

struct Figures {
    std::vector<double> values;
    void add(double v) { values.push_back(v); }
    void report(benchmark::State& state, const std::string& name) const
    {
        if (values.empty())
            return;
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        state.counters[name + "_min_ms"] = sorted.front();
        state.counters[name + "_median_ms"] = sorted[sorted.size() / 2];
        state.counters[name + "_max_ms"] = sorted.back();
    }
};

struct Shot {
    std::optional<double> firstPaint;
    std::optional<double> paintToScreen;
    std::optional<double> freeze;
    std::optional<double> returnToFile;
    // From the program's log: Return → overlay closed → secret step done →
    // saved.
    std::optional<double> returnToClosed;
    std::optional<double> closedToChecked;
    std::optional<double> checkedToSaved;
    bool ok = false;
    // Double taps the program took for taps during the last shot (its save
    // not over yet) and let go, before one started this shot.
    int dropped = 0;
    QString why; // when not ok
};

// One shot: double tap, the drags once the overlay has painted, Return,
// the wait for its files (the areas and, for several, the overview) and for
// the program's word that it saved them: the files are on the disk before
// the shot's record, clipboard and message, and until the shot is over a
// trigger counts as one during the capture and starts nothing.
Shot shoot(Program& app, test::ShotHands& hands, const QList<QRect>& areas)
{
    Shot shot;
    app.skipLog();
    const QSet<QString> before = imagesIn(app.shots());
    hands.moveTo(QPoint(20, 20));
    qint64 key = 0;
    std::optional<qint64> painted;
    // The program's answer to a double tap: an overlay, or (in the moment
    // the last shot still needs after its "saved" line) none.
    for (int tap = 0; tap < 3 && !painted; ++tap) {
        hands.tapKey(test::ShotHands::keySuperR);
        hands.tapKey(test::ShotHands::keySuperR);
        key = QDateTime::currentMSecsSinceEpoch();
        std::optional<QString> answer;
        waitUntil(
            [&] {
                if (!answer)
                    answer = app.nextOf({QStringLiteral("overlay first frame painted"),
                                         QStringLiteral("trigger during capture")});
                return answer.has_value();
            },
            10000);
        if (answer && answer->contains(QStringLiteral("overlay first frame painted")))
            painted = app.stampOf(*answer);
        else if (answer)
            ++shot.dropped;
        else
            break;
    }
    if (!painted) {
        shot.why = shot.dropped > 0 ? QStringLiteral("its trigger came while the last shot was still being saved")
                                    : QStringLiteral("no overlay showed");
        return shot;
    }
    shot.firstPaint = double(*painted - key);
    shot.paintToScreen = app.lastPaintToScreenMs();
    shot.freeze = app.lastFreezeMs();
    pause(userPauseMs()); // the grabs of the overlay's window are in place, the user looks
    for (const QRect& area : areas)
        hands.drag(area.topLeft(), area.bottomRight());
    pause(50);
    hands.tapKey(test::ShotHands::keyReturn);
    const qint64 returned = QDateTime::currentMSecsSinceEpoch();
    QElapsedTimer clock;
    clock.start();
    const qsizetype wanted = areas.size() == 1 ? 1 : areas.size() + 1;
    bool first = true;
    shot.ok = waitUntil(
        [&] {
            const qsizetype added = (imagesIn(app.shots()) - before).size();
            if (added > 0 && first) {
                first = false;
                shot.returnToFile = clock.nsecsElapsed() / 1e6;
            }
            return added >= wanted;
        },
        30000);
    if (!shot.ok) {
        shot.why = QStringLiteral("its files did not come");
        return shot;
    }
    {
        // The saved line follows the files; under load, by seconds.
        std::optional<qint64> saved;
        shot.ok = waitUntil([&] { return (saved = app.lastStamp(QStringLiteral("output: saved "))).has_value(); },
                            30000);
        if (!shot.ok) {
            shot.why = QStringLiteral("its files came, but the program never said it saved them");
            return shot;
        }
        const std::optional<qint64> closed = app.lastStamp(QStringLiteral("overlay closed"));
        const std::optional<qint64> checked = app.lastStamp(QStringLiteral("privacy: found "));
        if (closed && checked && saved && *closed >= returned - 5) {
            shot.returnToClosed = double(*closed - returned);
            shot.closedToChecked = double(*checked - *closed);
            shot.checkedToSaved = double(*saved - *checked);
        }
    }
    return shot;
}

void runningProgram(benchmark::State& state)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("needs a desktop: run inside tests/support/desktop-session");
        return;
    }
    const int count = int(state.range(0));
    for (auto _ : state) {
        test::ShotHands hands;
        if (!hands.ok()) {
            state.SkipWithError("no XTest connection to the desktop");
            return;
        }
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(hands.connection())).data;
        if (!paintDesktop(hands.connection(), screen)) {
            state.SkipWithError("the desktop is not 24 bits deep");
            return;
        }
        const QSize size(screen->width_in_pixels, screen->height_in_pixels);
        const QRect whole(QPoint(0, 0), QPoint(size.width() - 1, size.height() - 1));
        auto part = [&](double x, double y, double w, double h) {
            return QRect(int(x * size.width()), int(y * size.height()), int(w * size.width()), int(h * size.height()));
        };
        const QList<QRect> three{part(0.05, 0.1, 0.3, 0.3), part(0.45, 0.15, 0.4, 0.3), part(0.1, 0.55, 0.5, 0.35)};

        Program app;
        if (!app.start()) {
            state.SkipWithError("the program did not start listening");
            return;
        }
        pause(3000); // the launch's own work settles
        state.counters["screen_width"] = size.width();
        state.counters["rss_start_MB"] = statusKB(app.pid(), "VmRSS") / 1024.0;
        state.counters["rss_start_anon_MB"] = statusKB(app.pid(), "RssAnon") / 1024.0;

        Figures paint, paintAfterMulti, toScreen, freeze, toFile, toClosed, toChecked, toSaved;
        int dropped = 0;
        bool afterMulti = false;
        QElapsedTimer burst;
        burst.start();
        for (int i = 0; i < count; ++i) {
            const bool multi = i % 3 == 2;
            const Shot shot = shoot(app, hands, multi ? three : QList<QRect>{whole});
            dropped += shot.dropped;
            if (!shot.ok) {
                const std::string why = "shot " + std::to_string(i + 1) + ": " + shot.why.toStdString();
                fprintf(stderr, "%s; the program's log ends:\n%s\n", why.c_str(), qPrintable(app.tail(30)));
                state.SkipWithError(why.c_str());
                return;
            }
            // Each shot on its own line, for the reader of the figures.
            fprintf(stderr,
                    "shot %d (%s): first paint %.0f ms (on the screen %.0f ms after its paint), freeze %.0f ms, "
                    "Return → first file %.0f ms\n",
                    i + 1, multi ? "three areas" : "whole screen", shot.firstPaint.value_or(-1),
                    shot.paintToScreen.value_or(-1), shot.freeze.value_or(-1), shot.returnToFile.value_or(-1));
            if (i > 0) {
                paint.add(*shot.firstPaint);
                if (shot.paintToScreen)
                    toScreen.add(*shot.paintToScreen);
                if (afterMulti)
                    paintAfterMulti.add(*shot.firstPaint);
                if (shot.freeze)
                    freeze.add(*shot.freeze);
            }
            if (!multi && shot.returnToFile)
                toFile.add(*shot.returnToFile);
            if (!multi && shot.returnToClosed) {
                toClosed.add(*shot.returnToClosed);
                toChecked.add(*shot.closedToChecked);
                toSaved.add(*shot.checkedToSaved);
            }
            afterMulti = multi;
        }
        state.counters["burst_s"] = burst.nsecsElapsed() / 1e9;
        state.counters["taps_during_the_last_save"] = dropped;
        pause(2000);
        state.counters["rss_after_shots_MB"] = statusKB(app.pid(), "VmRSS") / 1024.0;
        // What stays warm for the next shot sits mostly in shared memory
        // (the kept segments, the overlay's backing store).
        state.counters["rss_after_shots_anon_MB"] = statusKB(app.pid(), "RssAnon") / 1024.0;
        state.counters["rss_after_shots_shmem_MB"] = statusKB(app.pid(), "RssShmem") / 1024.0;
        state.counters["rss_peak_MB"] = statusKB(app.pid(), "VmHWM") / 1024.0;
        keepMemoryMap(app.pid(), QStringLiteral(".shots"));
        paint.report(state, "first_paint");
        paintAfterMulti.report(state, "first_paint_after_multi");
        toScreen.report(state, "paint_to_screen");
        freeze.report(state, "freeze");
        toFile.report(state, "return_to_file");
        toClosed.report(state, "return_to_closed");
        toChecked.report(state, "closed_to_checked");
        toSaved.report(state, "checked_to_saved");

        // Idle past the time the program keeps its memory warm.
        pause(70000);
        state.counters["rss_idle_MB"] = statusKB(app.pid(), "VmRSS") / 1024.0;
        // Where it sits: the heap and other private memory, shared memory
        // (segments and backing stores), mapped files (libraries, models).
        state.counters["rss_idle_anon_MB"] = statusKB(app.pid(), "RssAnon") / 1024.0;
        state.counters["rss_idle_shmem_MB"] = statusKB(app.pid(), "RssShmem") / 1024.0;
        state.counters["rss_idle_file_MB"] = statusKB(app.pid(), "RssFile") / 1024.0;
        keepMemoryMap(app.pid(), {});
        const Shot cold = shoot(app, hands, {whole});
        if (cold.ok) {
            state.counters["cold_first_paint_ms"] = cold.firstPaint.value_or(-1);
            state.counters["cold_freeze_ms"] = cold.freeze.value_or(-1);
            state.counters["cold_return_to_file_ms"] = cold.returnToFile.value_or(-1);
        }
    }
}
BENCHMARK(runningProgram)->ArgName("shots")->Arg(3)->Arg(20)->Arg(200)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
