#pragma once

// One copy of the built program, run as a user would run it, in a home of
// its own: its HOME, XDG folders, tmp folder and runtime folder (a shared
// runtime folder would make a second copy hand its arguments to the first
// and end), its own keys (TOLVAN_KEYRING=file: the session's one keyring
// would give every copy the same identity), the walkthrough marked seen.
// The test reads the copy's log from its own state folder, finds its
// windows and its tray icon on the X server by _NET_WM_PID, hands it
// arguments through a later launch, and stops it.
#include "core/Preferences.h"
#include "support/ProcessEnvironment.h"
#include "support/ProgramHome.h"
#include "support/ServerView.h"
#include "support/TolvanProgram.h"
#include "support/WaitUntil.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <signal.h>

namespace tolvan::test {

class RunningCopy {
public:
    // Makes the home (with the folder `project` in it) and the settings a
    // fresh user who has seen the walkthrough has; `settings` may set more
    // before the copy starts.
    explicit RunningCopy(QString home, const std::function<void(Preferences&)>& settings = {},
                         const QString& project = QStringLiteral("proj"))
        : m_home(std::move(home))
    {
        m_made = makeProgramHome(m_home, project);
        Preferences prefs(m_home + "/.config/Tolvan/Tolvan.conf");
        prefs.setHasSeenWelcome(true);
        prefs.setIconHiddenAsked(true);
        prefs.setVoiceEnabled(false);
        prefs.setShareStats(false);
        if (settings)
            settings(prefs);
    }
    ~RunningCopy() { stop(); }
    RunningCopy(const RunningCopy&) = delete;
    RunningCopy& operator=(const RunningCopy&) = delete;

    bool made() const { return m_made; }
    QString home() const { return m_home; }
    QString logPath() const { return m_home + "/.local/state/Tolvan/tolvan.log"; }
    QString dataFolder() const { return m_home + "/.local/share/Tolvan"; }

    // An extra variable for the copy (TOLVAN_MAILBOX_URL …), before start().
    void setEnv(const QString& name, const QString& value) { m_extra.insert(name, value); }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = privateHomeEnvironment(m_home, m_home + "/runtime");
        env.insert("TMPDIR", m_home + "/tmp");
        env.insert("TOLVAN_KEYRING", "file");
        env.remove("QT_QPA_PLATFORM");
        for (auto it = m_extra.cbegin(); it != m_extra.cend(); ++it)
            env.insert(it.key(), it.value());
        return env;
    }

    // Starts the copy and waits until it has logged its start and opened
    // its single-instance socket; false when it did not.
    bool start(const QStringList& arguments = {}, int ms = 20'000)
    {
        m_process = std::make_unique<QProcess>();
        m_process->setProcessEnvironment(environment());
        m_process->setWorkingDirectory(m_home);
        m_process->setStandardOutputFile(QProcess::nullDevice());
        m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process->start(tolvanProgram(), arguments);
        if (!m_process->waitForStarted(5000))
            return false;
        return waitUntil([&] { return logCount(QStringLiteral("=== Tolvan ")) >= 1; }, ms)
               && waitUntil([&] { return QFile::exists(m_home + "/runtime/tolvan.sock"); }, ms);
    }
    bool running() const { return m_process && m_process->state() != QProcess::NotRunning; }
    qint64 pid() const { return m_process ? m_process->processId() : 0; }

    // A later launch in the same home: it hands `arguments` to the running
    // copy and ends. False when it did not end well in time.
    bool hand(const QStringList& arguments, int ms = 15'000) const
    {
        QProcess later;
        later.setProcessEnvironment(environment());
        later.setWorkingDirectory(m_home);
        later.setStandardOutputFile(QProcess::nullDevice());
        later.setStandardErrorFile(QProcess::nullDevice());
        later.start(tolvanProgram(), arguments);
        const bool ok = later.waitForFinished(ms) && later.exitStatus() == QProcess::NormalExit && later.exitCode() == 0;
        // A hand-off that fails by chance is a fault to find: what the
        // running copy was doing then is in its log, and where gdb is
        // installed, in its threads' stacks.
        if (!ok)
            std::fprintf(stderr, "the copy did not take %s at %s; its log:\n%s\n%s\n", qPrintable(arguments.join(u' ')),
                         qPrintable(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)), qPrintable(log()),
                         qPrintable(stacks()));
        return ok;
    }

    // The running copy's threads as gdb sees them; empty without gdb.
    QString stacks() const
    {
        if (!running())
            return {};
        QProcess gdb;
        gdb.start("gdb", {"-p", QString::number(pid()), "-batch", "-nx", "-ex", "thread apply all bt 30"});
        if (!gdb.waitForFinished(60'000))
            gdb.kill();
        return QString::fromLocal8Bit(gdb.readAllStandardOutput());
    }

    // SIGTERM, then a kill when it does not end. Its exit code, -1 when killed.
    int stop(int ms = 10'000)
    {
        if (!running())
            return m_process ? m_process->exitCode() : 0;
        ::kill(pid_t(m_process->processId()), SIGTERM);
        if (m_process->waitForFinished(ms))
            return m_process->exitStatus() == QProcess::NormalExit ? m_process->exitCode() : -1;
        m_process->kill();
        m_process->waitForFinished(ms);
        return -1;
    }

    QString log() const
    {
        QFile file(logPath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    QStringList logLines() const { return log().split(u'\n', Qt::SkipEmptyParts); }
    qsizetype logCount(const QString& part) const { return logLines().filter(part).size(); }
    // The log's error lines but those holding one of `allowed`.
    QStringList errorLines(const QStringList& allowed = {}) const
    {
        QStringList errors;
        for (const QString& line : logLines().filter(QStringLiteral("[ERROR]"))) {
            if (std::none_of(allowed.cbegin(), allowed.cend(), [&](const QString& part) { return line.contains(part); }))
                errors.append(line);
        }
        return errors;
    }

    // The copy's viewable windows anywhere in the tree (top-level or
    // embedded), by _NET_WM_PID.
    QList<quint64> windows(ServerView& server) const
    {
        QList<quint64> found;
        if (running())
            collect(server, server.root(), found);
        return found;
    }
    // Its tray icon: its viewable window that the tray holds (not a child of
    // the root) no larger than an icon; none while there is none.
    std::optional<quint64> trayIcon(ServerView& server) const
    {
        for (const quint64 id : windows(server)) {
            const QRect frame = server.geometry(id);
            if (parentOf(server, id) != server.root() && frame.width() <= 128 && frame.height() <= 128)
                return id;
        }
        return std::nullopt;
    }

private:
    void collect(ServerView& server, quint64 window, QList<quint64>& found) const
    {
        auto* tree = xcb_query_tree_reply(server.connection(), xcb_query_tree(server.connection(), xcb_window_t(window)),
                                          nullptr);
        if (!tree)
            return;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        const int count = xcb_query_tree_children_length(tree);
        for (int i = 0; i < count; ++i) {
            const quint64 id = children[i];
            if (server.viewable(id) && server.property(id, "_NET_WM_PID") == QList<quint32>{quint32(pid())})
                found.append(id);
            collect(server, id, found);
        }
        std::free(tree);
    }
    static quint64 parentOf(ServerView& server, quint64 id)
    {
        auto* tree = xcb_query_tree_reply(server.connection(), xcb_query_tree(server.connection(), xcb_window_t(id)),
                                          nullptr);
        const quint64 parent = tree ? tree->parent : 0;
        std::free(tree);
        return parent;
    }

    QString m_home;
    bool m_made = false;
    QHash<QString, QString> m_extra;
    std::unique_ptr<QProcess> m_process;
};

} // namespace tolvan::test
