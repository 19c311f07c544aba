#pragma once

// A PostgreSQL server of the test's own: the distribution's initdb and
// pg_ctl make a cluster in a temporary folder and start it on a free
// loopback port, with its socket in that folder too; it is stopped
// (immediately) and removed with the object. The server refuses to run as
// root, so as root it runs as the distribution's "postgres" user.
#include <QByteArray>
#include <QList>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace tolvan::test {

class PrivatePostgres {
public:
    PrivatePostgres()
    {
        m_bin = binFolder();
        if (m_bin.isEmpty()) {
            m_why = "no PostgreSQL server here (its package is installed by scripts/install-deps)";
            return;
        }
        // Under /tmp, not the test's own home: the server's user must reach it.
        m_dir = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/tolvan-postgres-XXXXXX"));
        if (!m_dir->isValid()) {
            m_why = "no temporary folder";
            return;
        }
        if (::geteuid() == 0) {
            const passwd* user = ::getpwnam("postgres");
            if (!user) {
                m_why = "running as root and there is no postgres user to run the server as";
                return;
            }
            if (::chown(QFile::encodeName(m_dir->path()).constData(), user->pw_uid, user->pw_gid) != 0) {
                m_why = "cannot hand the folder to the postgres user";
                return;
            }
            m_asUser = true;
        }
        m_port = freePort();
        const QString data = m_dir->path() + "/data";
        if (!run("initdb", {"-D", data, "-U", "tolvan", "-A", "trust", "-E", "UTF8", "--no-sync", "--locale=C"})) {
            m_why = "initdb failed: " + m_output;
            return;
        }
        if (!start()) {
            m_why = "pg_ctl start failed: " + m_output + serverLog();
            return;
        }
        if (!run("createdb", {"-h", "127.0.0.1", "-p", QString::number(m_port), "-U", "tolvan", "mailbox"})) {
            m_why = "createdb failed: " + m_output;
            return;
        }
        m_ready = true;
    }
    ~PrivatePostgres() { stop(); }

    // Stops the server at once, as a crash or a lost network would end
    // every connection; start() brings it back on the same port.
    void stop()
    {
        if (m_started)
            run("pg_ctl", {"-D", m_dir->path() + "/data", "-m", "immediate", "-w", "stop"});
        m_started = false;
    }
    bool start()
    {
        const QString options = QStringLiteral("-p %1 -k %2 -c listen_addresses=127.0.0.1 -c max_connections=200")
                                    .arg(m_port)
                                    .arg(m_dir->path());
        m_started = run("pg_ctl", {"-D", m_dir->path() + "/data", "-o", options, "-l", m_dir->path() + "/server.log",
                                   "-w", "-t", "60", "start"});
        return m_started;
    }
    PrivatePostgres(const PrivatePostgres&) = delete;
    PrivatePostgres& operator=(const PrivatePostgres&) = delete;

    bool ready() const { return m_ready; }
    // Why it is not ready.
    QString why() const { return m_why; }
    quint16 port() const { return m_port; }
    // A libpq connection string for the "mailbox" database.
    QString connection() const
    {
        return QStringLiteral("host=127.0.0.1 port=%1 user=tolvan dbname=mailbox connect_timeout=10").arg(m_port);
    }
    // The first column of each row `sql` selects from the "mailbox" database
    // (or another of the server's), as text, through psql.
    QList<QByteArray> select(const QString& sql, const QString& database = QStringLiteral("mailbox"))
    {
        QProcess psql;
        psql.start(m_bin + "/psql", {"-h", "127.0.0.1", "-p", QString::number(m_port), "-U", "tolvan", "-d", database,
                                     "-A", "-t", "-X", "-c", sql});
        psql.waitForFinished(30'000);
        QList<QByteArray> rows = psql.readAllStandardOutput().split('\n');
        rows.removeAll(QByteArray());
        return rows;
    }
    // Starts `psql` on `session` as a client of the "mailbox" database that
    // reads its statements from its standard input: a transaction the test
    // holds open as long as it likes (until it writes COMMIT).
    bool openSession(QProcess& session)
    {
        session.setProcessChannelMode(QProcess::MergedChannels);
        session.start(m_bin + "/psql", {"-h", "127.0.0.1", "-p", QString::number(m_port), "-U", "tolvan", "-d",
                                        "mailbox", "-X", "-q", "-v", "ON_ERROR_STOP=1"});
        return session.waitForStarted(10'000);
    }
    QString serverLog() const
    {
        QFile file(m_dir ? m_dir->path() + "/server.log" : QString());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private:
    // The newest server's programs in the distribution's layout.
    static QString binFolder()
    {
        QStringList versions = QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        std::sort(versions.begin(), versions.end(), [](const QString& a, const QString& b) { return a.toInt() > b.toInt(); });
        for (const QString& version : versions) {
            const QString bin = "/usr/lib/postgresql/" + version + "/bin";
            if (QFile::exists(bin + "/initdb") && QFile::exists(bin + "/pg_ctl"))
                return bin;
        }
        return {};
    }
    static quint16 freePort()
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        quint16 port = 0;
        if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
            && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port = ntohs(address.sin_port);
        if (fd >= 0)
            ::close(fd);
        return port;
    }
    bool run(const QString& program, const QStringList& arguments)
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.setWorkingDirectory(m_dir->path());
        if (m_asUser)
            process.start(QStringLiteral("runuser"), QStringList{"-u", "postgres", "--", m_bin + "/" + program} + arguments);
        else
            process.start(m_bin + "/" + program, arguments);
        const bool finished = process.waitForFinished(120'000);
        m_output = QString::fromUtf8(process.readAll());
        return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    QString m_bin;
    std::unique_ptr<QTemporaryDir> m_dir;
    bool m_asUser = false;
    bool m_started = false;
    bool m_ready = false;
    quint16 m_port = 0;
    QString m_why;
    QString m_output;
};

} // namespace tolvan::test
