// What the built program costs the X server: its resident memory with six
// maximized windows of another program (each below the resting island), as
// the desktop the bench runs in shows them (tests/support/desktop-session;
// TOLVAN_DESKTOP_SCREEN=3840x2160x24 for 4K). Every window the server keeps
// redirected holds a picture of its own, as large as the window.
//
// Reported, in MB of the server's VmRSS, and how many of the six windows
// are redirected at each point:
//   without      the windows, before the program starts
//   start        the program started, its island resting, 5 s later (the
//                memory for the first shot made ready)
//   idle         once the program idles (it has given back what it made
//                ready, a minute after the start)
//   after_shots  three shots (the trigger's double tap, a drag, Return)
//   idle_after   70 s after the last shot, once the program has given back
//                what it keeps warm for a burst of shots
// The *_delta figures are each against `without`. TOLVAN_BENCH_PROGRAM names
// another build's program, to measure it beside this one.
#include "RestingProgram.h"
#include "support/ServerView.h"
#include "support/ShotHands.h"
#include "support/WaitUntil.h"
#include "support/WindowMaker.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <memory>
#include <unistd.h>
#include <vector>

using namespace tolvan;
using test::waitUntil;
using bench::program;

namespace {

void pause(int ms)
{
    waitUntil([] { return false; }, ms);
}

// The X server's process: the one that holds the socket its display
// listens on.
qint64 serverPid()
{
    QString display = qEnvironmentVariable("DISPLAY");
    display = display.mid(display.indexOf(u':') + 1).section(u'.', 0, 0);
    QFile sockets(QStringLiteral("/proc/net/unix"));
    if (display.isEmpty() || !sockets.open(QIODevice::ReadOnly))
        return -1;
    // Num RefCount Protocol Flags Type St Inode Path
    QSet<QString> inodes;
    const QByteArray path = "/tmp/.X11-unix/X" + display.toLatin1();
    for (const QByteArray& line : sockets.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 8 && fields[7].endsWith(path))
            inodes.insert(QStringLiteral("socket:[%1]").arg(QString::fromLatin1(fields[6])));
    }
    const QStringList processes = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& process : processes) {
        bool number = false;
        const qint64 pid = process.toLongLong(&number);
        if (!number)
            continue;
        const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
        for (const QString& fd : QDir(fds).entryList(QDir::Files | QDir::System)) {
            char target[64] = {};
            const ssize_t length = ::readlink(QFile::encodeName(fds + "/" + fd).constData(), target, sizeof target - 1);
            if (length > 0 && inodes.contains(QString::fromLatin1(target, length)))
                return pid;
        }
    }
    return -1;
}

double rssMB(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

// The program in a home of its own.
class Program {
public:
    bool start()
    {
        return m_home.isValid() && bench::startResting(m_process, m_home.path())
               && waitUntil([&] { return logged("trigger: listening:") > 0; }, 20000);
    }
    ~Program()
    {
        bench::stopProgram(m_process);
    }
    // How many lines of the log hold `part`.
    qsizetype logged(const char* part) const
    {
        QFile log(m_home.path() + "/.local/state/Tolvan/tolvan.log");
        return log.open(QIODevice::ReadOnly) ? log.readAll().count(part) : 0;
    }

private:
    QTemporaryDir m_home{QDir::tempPath() + "/tolvan-display-XXXXXX"};
    QProcess m_process;
};

void XServerMemory(benchmark::State& state)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("needs a desktop: run inside tests/support/desktop-session");
        return;
    }
    const qint64 server = serverPid();
    if (server <= 0 || rssMB(server) < 0) {
        state.SkipWithError("the X server's process is not to be found");
        return;
    }
    for (auto _ : state) {
        test::ServerView view;
        test::ShotHands hands;
        test::WindowMaker maker;
        if (!view.ok() || !hands.ok() || !maker.running()) {
            state.SkipWithError("no connection to the desktop, or no window maker");
            return;
        }
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(view.connection())).data;
        const QRect whole(0, 0, screen->width_in_pixels, screen->height_in_pixels);
        std::vector<quint64> frames;
        for (int i = 0; i < 6; ++i) {
            const std::optional<test::WindowMaker::Made> made = maker.map(whole.adjusted(100, 100, -100, -100));
            if (!made || !maker.maximize(made->id)) {
                state.SkipWithError("a window could not be made and maximized");
                return;
            }
            frames.push_back(view.topLevelOf(made->id));
        }
        auto redirected = [&] {
            int count = 0;
            for (const quint64 frame : frames)
                count += view.redirected(frame);
            return double(count);
        };
        pause(2000);
        const double without = rssMB(server);
        state.counters["screen_width"] = whole.width();
        state.counters["without_MB"] = without;

        Program app;
        if (!app.start()) {
            state.SkipWithError("the program did not start listening");
            return;
        }
        pause(5000);
        state.counters["start_MB"] = rssMB(server);
        state.counters["start_delta_MB"] = rssMB(server) - without;
        state.counters["start_redirected"] = redirected();
        // A program that gives nothing back at idle waits here in vain.
        waitUntil([&] { return app.logged("idle: memory kept") > 0; }, 90000);
        pause(2000);
        state.counters["idle_MB"] = rssMB(server);
        state.counters["idle_delta_MB"] = rssMB(server) - without;
        state.counters["idle_redirected"] = redirected();

        for (int shot = 1; shot <= 3; ++shot) {
            const QRect area(whole.width() / 4, whole.height() / 4, whole.width() / 3, whole.height() / 3);
            const bool shown = hands.shoot(area.topLeft(), area.bottomRight(),
                                           [&] { return app.logged("overlay first frame painted") >= shot; });
            if (!shown || !waitUntil([&] { return app.logged("output: saved ") >= shot; }, 30000)) {
                state.SkipWithError("a shot did not save");
                return;
            }
        }
        pause(2000);
        state.counters["after_shots_MB"] = rssMB(server);
        state.counters["after_shots_delta_MB"] = rssMB(server) - without;
        state.counters["after_shots_redirected"] = redirected();
        // Past the time the program keeps what it needs for a burst warm.
        const qsizetype idled = app.logged("idle: memory kept");
        waitUntil([&] { return app.logged("idle: memory kept") > idled; }, 90000);
        pause(2000);
        state.counters["idle_after_MB"] = rssMB(server);
        state.counters["idle_after_delta_MB"] = rssMB(server) - without;
        state.counters["idle_after_redirected"] = redirected();
    }
}
BENCHMARK(XServerMemory)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
