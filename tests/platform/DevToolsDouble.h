#pragma once

// A Chromium browser as far as its debugging endpoint goes: a child process
// whose command line carries the switches a browser's would, and an HTTP
// endpoint on 127.0.0.1 with canned answers.

#include <QByteArray>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <optional>
#include <tuple>

namespace tolvan::test {

// A process whose command line carries `switches`, as a browser's would.
class FakeBrowser {
public:
    // `joined`: the command line is one string of the name and the switches
    // joined by blanks, as a windowed Chromium rewrites its own.
    explicit FakeBrowser(const QStringList& switches, bool joined = false)
    {
        if (joined) {
            // cat waits on its open standard input under that name.
            m_process.start("/bin/bash",
                            QStringList{"-c", "exec -a \"$0\" cat", (QStringList{"chrome"} + switches).join(' ')});
        } else {
            // "; :" keeps the shell from replacing itself with sleep, which
            // would drop the switches from the command line.
            m_process.start("/bin/sh", QStringList{"-c", "sleep 60; :", "chrome"} + switches);
        }
        m_process.waitForStarted(5000);
        // The child's command line shows a moment after the start is
        // reported: until then it reads empty, as a process that is gone.
        QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(m_process.processId()));
        for (int wait = 0; wait < 500; ++wait) {
            // Joined, it is the name only once cat runs (bash names it too).
            const QByteArray shown = commandLine.open(QIODevice::ReadOnly) ? commandLine.readAll() : QByteArray();
            if (joined ? shown.startsWith("chrome") : shown.contains("chrome"))
                break;
            commandLine.close();
            QThread::msleep(2);
        }
    }
    ~FakeBrowser()
    {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
    qint32 pid() const { return qint32(m_process.processId()); }

private:
    QProcess m_process;
};

// An endpoint on 127.0.0.1 that answers every request with `bytes` as
// they stand (none: it never answers), and keeps the request lines.
class Endpoint {
public:
    explicit Endpoint(std::optional<QByteArray> bytes)
        : m_bytes(std::move(bytes))
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    const QByteArray request = socket->readAll();
                    requestLines.append(request.left(request.indexOf("\r\n")));
                    if (!m_bytes)
                        return;
                    socket->write(*m_bytes);
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }

    QList<QByteArray> requestLines;

private:
    std::optional<QByteArray> m_bytes;
    QTcpServer m_server; // last: its sockets go before what they use
};

inline QByteArray http(int status, const QByteArray& body)
{
    return "HTTP/1.1 " + QByteArray::number(status) + " Answer\r\nContent-Type: application/json\r\nContent-Length: "
           + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// A /json/list answer of (type, title, url) entries.
inline QByteArray pages(const QList<std::tuple<QString, QString, QString>>& list)
{
    QJsonArray array;
    for (const auto& [type, title, url] : list)
        array.append(QJsonObject{{"type", type}, {"title", title}, {"url", url}, {"id", "X"}});
    return QJsonDocument(array).toJson();
}

} // namespace tolvan::test
