// The first shot after idling, beside a peer's, on the same desktop in the
// same run (tests/support/desktop-session; TOLVAN_DESKTOP_SCREEN=3840x2160x24
// for 4K): six maximized terminals full of text, the program's island
// resting over them, and flameshot's daemon running as a user would have it.
// Each round waits until the program has idled (it has given back what it
// kept warm for a burst of shots) and 10 s more, then takes, in turn:
//   first   the program's first shot after idling: the trigger's double tap
//           through XTest → its overlay visibly on the screen
//   next    the program's next shot, right after (a burst)
//   peer    `flameshot gui` started (as a hot key daemon would start it) →
//           its window visibly on the screen; its first after the same idle
//   peer_next  `flameshot gui` again
// The rounds alternate which of the two goes first. "On the screen" is read
// the same way for both, from the display: the moment the pixels of one of
// two patches change, polled every 2 ms: the screen's top left corner and
// text of a terminal in the middle of its left half, both away from the
// pointer (bottom left) and the island. flameshot dims the whole screen; the
// program's overlay, with the pointer over a maximized window, marks that
// window (the whole screen) with its corners and its size at the top left,
// and dims nothing. Each overlay is closed with Escape and
// the screen waited for to show the terminals again.
//
// Reported: the medians (and worst) in ms of each, and the ratios
// first/peer and next/peer_next; from the program's log, the median of its
// "frozen display … in N ms" for the first shots, and of its paint → the
// display's answer. TOLVAN_BENCH_ROUNDS sets the rounds (5 by default).
// Without flameshot, xterm or a desktop the benchmark skips. flameshot keeps
// one daemon for a user, whatever the desktop: run one such benchmark at a
// time (a second one's daemon leaves at once, and it skips).
#include "RestingProgram.h"
#include "platform/X11ScreenGrabber.h"

#include "support/ProcessEnvironment.h"
#include "support/ShotHands.h"
#include "support/WaitUntil.h"

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace tolvan;
using test::waitUntil;

namespace {

void pause(int ms)
{
    waitUntil([] { return false; }, ms);
}

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// The program in a home of its own, its island resting, its log read.
class Program {
public:
    bool start()
    {
        return m_home.isValid() && bench::startResting(m_process, m_home.path())
               && waitUntil([&] { return count("trigger: listening:") > 0; }, 20000);
    }
    ~Program()
    {
        if (const QByteArray keep = qgetenv("TOLVAN_BENCH_LOG"); !keep.isEmpty()) {
            QFile::remove(QString::fromLocal8Bit(keep));
            QFile::copy(logPath(), QString::fromLocal8Bit(keep));
        }
        bench::stopProgram(m_process);
    }
    qint64 pid() const { return m_process.processId(); }
    QStringList lines() const
    {
        QFile log(logPath());
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    qsizetype count(const QString& part) const
    {
        const QStringList all = lines();
        return std::count_if(all.cbegin(), all.cend(), [&](const QString& l) { return l.contains(part); });
    }
    // The number that follows `before` in the last line holding it.
    std::optional<double> lastNumber(const QString& before) const
    {
        const QStringList all = lines();
        for (qsizetype i = all.size() - 1; i >= 0; --i) {
            const qsizetype at = all[i].indexOf(before);
            if (at < 0)
                continue;
            bool ok = false;
            const double value = all[i].mid(at + before.size()).section(u' ', 0, 0).toDouble(&ok);
            return ok ? std::optional<double>(value) : std::nullopt;
        }
        return std::nullopt;
    }

private:
    QString logPath() const { return m_home.path() + "/.local/state/Tolvan/tolvan.log"; }
    QTemporaryDir m_home{QDir::tempPath() + "/tolvan-firstshot-XXXXXX"};
    QProcess m_process;
};

// flameshot's daemon, with settings of its own that keep it quiet: no tray
// icon, no help over the picture, no notifications or launch messages.
class Peer {
public:
    bool start()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("flameshot")).isEmpty() || !m_home.isValid())
            return false;
        const QString config = m_home.path() + "/.config/flameshot";
        QDir().mkpath(config);
        QFile ini(config + "/flameshot.ini");
        if (!ini.open(QIODevice::WriteOnly))
            return false;
        ini.write("[General]\nshowStartupLaunchMessage=false\nshowDesktopNotification=false\ncheckForUpdates=false\n"
                  "disabledTrayIcon=true\nshowHelp=false\nstartupLaunch=false\nshowSidePanelButton=false\n");
        ini.close();
        QDir().mkpath(m_home.path() + "/runtime");
        QFile::setPermissions(m_home.path() + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_env = test::privateHomeEnvironment(m_home.path(), m_home.path() + "/runtime");
        m_env.remove("QT_QPA_PLATFORM");
        m_daemon.setProcessEnvironment(m_env);
        m_daemon.setStandardOutputFile(QProcess::nullDevice());
        m_daemon.setStandardErrorFile(m_home.path() + "/daemon.log");
        m_daemon.start(QStringLiteral("flameshot"), {});
        if (!m_daemon.waitForStarted(5000))
            return false;
        pause(3000); // on the bus and settled
        return m_daemon.state() == QProcess::Running;
    }
    // What the daemon said, for a run that went wrong.
    QByteArray said() const
    {
        QFile log(m_home.path() + "/daemon.log");
        return log.open(QIODevice::ReadOnly) ? log.readAll().right(2000) : QByteArray();
    }
    ~Peer()
    {
        for (QProcess* p : {&m_gui, &m_daemon}) {
            if (p->state() == QProcess::NotRunning)
                continue;
            p->terminate();
            if (!p->waitForFinished(5000))
                p->kill();
            p->waitForFinished(1000);
        }
    }
    // What a hot key daemon does on the key.
    void gui()
    {
        if (m_gui.state() != QProcess::NotRunning)
            m_gui.waitForFinished(5000);
        m_gui.setProcessEnvironment(m_env);
        m_gui.setStandardOutputFile(QProcess::nullDevice());
        m_gui.setStandardErrorFile(QProcess::nullDevice());
        m_gui.start(QStringLiteral("flameshot"), {QStringLiteral("gui")});
    }

private:
    QTemporaryDir m_home{QDir::tempPath() + "/tolvan-peer-XXXXXX"};
    QProcessEnvironment m_env;
    QProcess m_daemon;
    QProcess m_gui;
};

// Six maximized terminals full of text.
class Terminals {
public:
    bool start()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("xterm")).isEmpty() || !m_dir.isValid())
            return false;
        for (int i = 0; i < 6; ++i) {
            const QString ready = m_dir.path() + "/ready" + QString::number(i);
            const QString script =
                QStringLiteral("for i in $(seq 1 200); do echo \"terminal %1 line $i: the quick brown fox jumps over the "
                               "lazy dog, a shot of the screen after idling\"; done; touch %2; exec sleep 36000")
                    .arg(i)
                    .arg(ready);
            auto process = std::make_unique<QProcess>();
            process->start(QStringLiteral("xterm"),
                           {"-maximized", "+sb", "-bg", "white", "-fg", "black", "-fa", "DejaVu Sans Mono", "-fs", "11",
                            "-xrm", "XTerm*cursorBlink: false", "-e", "sh", "-c", script});
            if (!process->waitForStarted(5000) || !waitUntil([&] { return QFile::exists(ready); }, 15000))
                return false;
            m_processes.push_back(std::move(process));
        }
        pause(1000);
        return true;
    }
    ~Terminals()
    {
        for (auto& p : m_processes) {
            p->kill();
            p->waitForFinished(3000);
        }
    }

private:
    QTemporaryDir m_dir;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

struct Figures {
    std::vector<double> values;
    void add(std::optional<double> v)
    {
        if (v)
            values.push_back(*v);
    }
    double median() const
    {
        if (values.empty())
            return -1;
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    }
    double worst() const { return values.empty() ? -1 : *std::max_element(values.begin(), values.end()); }
    void report(benchmark::State& state, const std::string& name) const
    {
        state.counters[name + "_median_ms"] = median();
        state.counters[name + "_worst_ms"] = worst();
    }
};

// Watches patches of the screen for the moment one of them changes.
class Patch {
public:
    explicit Patch(QList<QRect> rects)
        : m_rects(std::move(rects))
    {
    }
    bool remember()
    {
        m_rest.clear();
        for (const QRect& rect : std::as_const(m_rects)) {
            const auto now = m_grabber.grab(rect);
            if (!now)
                return false;
            m_rest.append(*now);
        }
        return true;
    }
    // Ms from `since` (ms since the epoch) to the first change, polled every
    // 2 ms; none after 10 s.
    std::optional<double> changedAfter(qint64 since)
    {
        QElapsedTimer limit;
        limit.start();
        while (limit.elapsed() < 10000) {
            const bool changed = !atRest();
            const qint64 at = nowMs();
            if (changed)
                return double(at - since);
            QThread::msleep(2);
        }
        return std::nullopt;
    }
    // Until the patches show what they showed at rest.
    bool backToRest()
    {
        return waitUntil([&] { return atRest(); }, 10000);
    }

private:
    bool atRest()
    {
        for (qsizetype i = 0; i < m_rects.size(); ++i)
            if (m_grabber.grab(m_rects[i]).value_or(QImage()) != m_rest[i])
                return false;
        return true;
    }

    QList<QRect> m_rects;
    QList<QImage> m_rest;
    X11ScreenGrabber m_grabber;
};

void firstShotBesideAPeer(benchmark::State& state)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("needs a desktop: run inside tests/support/desktop-session");
        return;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("flameshot")).isEmpty()) {
        state.SkipWithError("flameshot, the peer, is not installed (scripts/install-deps installs it)");
        return;
    }
    bool roundsSet = false;
    const int asked = qEnvironmentVariableIntValue("TOLVAN_BENCH_ROUNDS", &roundsSet);
    const int rounds = roundsSet ? std::max(1, asked) : 5;
    for (auto _ : state) {
        test::ShotHands hands;
        if (!hands.ok()) {
            state.SkipWithError("no XTest connection to the desktop");
            return;
        }
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(hands.connection())).data;
        const QSize size(screen->width_in_pixels, screen->height_in_pixels);
        Terminals terminals;
        if (!terminals.start()) {
            state.SkipWithError("xterm did not start (scripts/install-deps installs it)");
            return;
        }
        Peer peer;
        if (!peer.start()) {
            fprintf(stderr, "flameshot's daemon said:\n%s\n", peer.said().constData());
            state.SkipWithError("flameshot's daemon did not start (is another one running for this user?)");
            return;
        }
        Program app;
        if (!app.start()) {
            state.SkipWithError("the program did not start listening");
            return;
        }
        // The screen's top left corner, where the program marks the window
        // under the pointer (a maximized terminal: the whole screen) with its
        // corner and its size, and text of the top terminal in the middle of
        // the screen's left half: a peer that dims the screen changes both.
        const int scale = std::max(1, size.width() / 1920);
        Patch patch({QRect(0, 0, 240 * scale, 48 * scale), QRect(size.width() / 8, size.height() / 2, 64, 32)});
        hands.moveTo(QPoint(20, size.height() - 20));
        hands.sync();

        Figures first, next, peerFirst, peerNext, freezeFirst, toScreenFirst, waitedFirst;
        auto ours = [&](Figures& into, bool cold) -> bool {
            if (!patch.remember())
                return false;
            const qsizetype painted = app.count(QStringLiteral("overlay first frame painted"));
            hands.tapKey(test::ShotHands::keySuperR);
            hands.tapKey(test::ShotHands::keySuperR);
            const qint64 key = nowMs();
            const std::optional<double> shown = patch.changedAfter(key);
            if (!shown || !waitUntil([&] { return app.count(QStringLiteral("overlay first frame painted")) > painted; },
                                     10000)) {
                fprintf(stderr, "the program's overlay did not show (the screen %s)\n", shown ? "changed" : "did not change");
                if (const QByteArray keep = qgetenv("TOLVAN_BENCH_FAILED_SCREEN"); !keep.isEmpty())
                    X11ScreenGrabber().grab(QRect(QPoint(0, 0), size)).value_or(QImage()).save(QString::fromLocal8Bit(keep));
                return false;
            }
            into.add(shown);
            if (cold) {
                freezeFirst.add(app.lastNumber(QStringLiteral(" px @1.0x in ")));
                toScreenFirst.add(app.lastNumber(QStringLiteral("on the screen ")));
            }
            pause(300);
            hands.tapKey(0xff1b); // Escape
            if (!patch.backToRest()) {
                fprintf(stderr, "the program's overlay did not go\n");
                return false;
            }
            return true;
        };
        auto theirs = [&](Figures& into) -> bool {
            if (!patch.remember())
                return false;
            const qint64 key = nowMs();
            peer.gui();
            const std::optional<double> shown = patch.changedAfter(key);
            if (!shown) {
                fprintf(stderr, "flameshot's window did not show; its daemon said:\n%s\n", peer.said().constData());
                return false;
            }
            into.add(shown);
            pause(300);
            hands.tapKey(0xff1b);
            if (!patch.backToRest()) {
                fprintf(stderr, "flameshot's window did not go\n");
                return false;
            }
            return true;
        };

        for (int round = 0; round < rounds; ++round) {
            // Idle: the program has given back what it kept for a burst.
            const qsizetype idled = app.count(QStringLiteral("idle: memory kept"));
            if (!waitUntil([&] { return app.count(QStringLiteral("idle: memory kept")) > idled; }, 150000)) {
                state.SkipWithError("the program never idled");
                return;
            }
            pause(10000);
            const qsizetype waitedBefore = app.count(QStringLiteral("freeze: waited "));
            const bool oursFirst = round % 2 == 0;
            bool ok = true;
            if (oursFirst)
                ok = ours(first, true) && (pause(500), ours(next, false)) && (pause(500), theirs(peerFirst))
                    && (pause(500), theirs(peerNext));
            else
                ok = theirs(peerFirst) && (pause(500), theirs(peerNext)) && (pause(500), ours(first, true))
                    && (pause(500), ours(next, false));
            if (!ok) {
                const QStringList lines = app.lines();
                fprintf(stderr, "the program's log ends:\n%s\n", qPrintable(lines.mid(std::max<qsizetype>(0, lines.size() - 15)).join(u'\n')));
                state.SkipWithError("an overlay did not show, or did not go");
                return;
            }
            waitedFirst.add(double(app.count(QStringLiteral("freeze: waited ")) - waitedBefore));
            fprintf(stderr, "round %d: first %.0f ms, next %.0f ms; flameshot first %.0f ms, next %.0f ms\n", round + 1,
                    first.values.back(), next.values.back(), peerFirst.values.back(), peerNext.values.back());
        }
        state.counters["screen_width"] = size.width();
        state.counters["rounds"] = rounds;
        first.report(state, "first");
        next.report(state, "next");
        peerFirst.report(state, "peer_first");
        peerNext.report(state, "peer_next");
        freezeFirst.report(state, "first_freeze");
        toScreenFirst.report(state, "first_paint_to_screen");
        state.counters["first_ratio"] = first.median() / peerFirst.median();
        state.counters["next_ratio"] = next.median() / peerNext.median();
        state.counters["freezes_that_waited"] = waitedFirst.median();
    }
}
BENCHMARK(firstShotBesideAPeer)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
