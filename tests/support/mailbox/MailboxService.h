#pragma once

// The built tolvan-mailbox on a loopback port, with its data in a folder of
// the test's own: started, stopped, killed and started again on the same
// port (the programs under test keep the address they were given), and
// read from outside through its database and its log, as an operator
// would. Targets that include this define TOLVAN_MAILBOX_BINARY and link
// SQLite.
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <sqlite3.h>

namespace tolvan::test {

class MailboxService {
public:
    // Starts the program on `dataFolder` with these extra options, on `port`
    // (0: one the system picks); check running() after.
    explicit MailboxService(const QString& dataFolder, const QStringList& options = {}, quint16 port = 0)
        : m_data(dataFolder), m_options(options)
    {
        start(options, port);
    }
    // The same, with the program's environment (the test's own otherwise)
    // for this start and those after.
    MailboxService(const QString& dataFolder, const QStringList& options, const QProcessEnvironment& environment,
                   quint16 port = 0)
        : m_data(dataFolder), m_options(options)
    {
        m_process.setProcessEnvironment(environment);
        start(options, port);
    }
    ~MailboxService() { stop(); }

    void start(const QStringList& options = {}, quint16 port = 0)
    {
        m_options = options;
        m_process.setProgram(QStringLiteral(TOLVAN_MAILBOX_BINARY));
        m_process.setArguments(QStringList{"--listen", QStringLiteral("127.0.0.1:%1").arg(port), "--data", m_data}
                               + options);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        // The log goes to a file: a pipe nobody drains would stop the
        // service once it is full.
        m_process.setStandardErrorFile(m_data + ".log", QIODevice::Append);
        m_process.start();
        m_port = 0;
        if (!m_process.waitForStarted(10'000))
            return;
        // The first line names the address: "listening on http://127.0.0.1:<port>/v1".
        while (m_process.state() == QProcess::Running && !m_process.canReadLine())
            m_process.waitForReadyRead(100);
        const QByteArray line = m_process.readLine().trimmed();
        const qsizetype colon = line.lastIndexOf(':');
        if (line.startsWith("listening on ") && colon > 0)
            m_port = quint16(line.mid(colon + 1).chopped(3).toUInt());
    }
    // Starts it again with the same options on the port it had.
    void restart()
    {
        const quint16 port = m_lastPort ? m_lastPort : m_port;
        stop();
        start(m_options, port);
    }
    void stop()
    {
        remember();
        endProcess(m_process);
    }
    // SIGTERM, and SIGKILL for a program that does not end within 10 s.
    static void endProcess(QProcess& process)
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(10'000))
            process.kill();
        process.waitForFinished(10'000);
    }
    // kill -9: no chance to tidy anything.
    void crash()
    {
        remember();
        m_process.kill();
        m_process.waitForFinished(10'000);
    }

    bool running() const { return m_port != 0 && m_process.state() == QProcess::Running; }
    quint16 port() const { return m_port ? m_port : m_lastPort; }
    qint64 pid() const { return m_process.processId(); }
    QUrl baseUrl() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/v1").arg(port())); }
    QString dataFolder() const { return m_data; }
    // What the program has logged so far, in this run and those before on
    // the same data folder.
    QByteArray log() const
    {
        QFile file(m_data + ".log");
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The logged requests, "<address> <method> <target> <status> …", whose
    // method and target start with `start` ("POST /v1/inboxes/").
    QList<QByteArray> requests(const QByteArray& start = {}) const
    {
        QList<QByteArray> found;
        for (const QByteArray& line : log().split('\n')) {
            const QList<QByteArray> words = line.split(' ');
            // "<time> <address> <method> <target> <status> …"
            if (words.size() > 4 && (words[2] + ' ' + words[3]).startsWith(start) && words[4].size() == 3)
                found.append(words.mid(2).join(' '));
        }
        return found;
    }

    // The first column of each row `sql` selects from the service's
    // database, read beside the running service as any other reader would.
    QList<QByteArray> select(const char* sql) const
    {
        QList<QByteArray> rows;
        sqlite3* db = nullptr;
        const QByteArray path = (m_data + "/mailbox.sqlite3").toUtf8();
        if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_busy_timeout(db, 5'000);
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK)
                while (sqlite3_step(statement) == SQLITE_ROW)
                    rows.append(QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, 0)),
                                           sqlite3_column_bytes(statement, 0)));
            sqlite3_finalize(statement);
        }
        sqlite3_close(db);
        return rows;
    }

private:
    void remember()
    {
        if (m_port)
            m_lastPort = m_port;
    }

    QString m_data;
    QStringList m_options;
    QProcess m_process;
    quint16 m_port = 0;
    quint16 m_lastPort = 0;
};

} // namespace tolvan::test
