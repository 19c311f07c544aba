#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

// A one-answer HTTP/1.1 server on the loopback interface: every request gets
// the same canned answer, and the server counts the requests it saw.
class LoopbackServer {
public:
    LoopbackServer()
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { readFrom(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    QUrl url(const QString& path = QStringLiteral("/")) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }

    // The answer to send: status line, extra header lines and body.
    void answer(int status, const QByteArray& body, const QByteArray& headers = {})
    {
        m_status = status;
        m_body = body;
        m_headers = headers;
    }

    // While held, requests are counted but not answered.
    void hold(bool on) { m_hold = on; }

    int requests() const { return m_requests; }
    QByteArray lastRequest() const { return m_lastRequest; }

private:
    void readFrom(QTcpSocket* socket)
    {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        ++m_requests;
        m_lastRequest = buffer.left(end);
        buffer.remove(0, end + 4);
        if (m_hold)
            return;
        QByteArray reply = "HTTP/1.1 " + QByteArray::number(m_status) + " Answer\r\n";
        reply += m_headers;
        reply += "Content-Length: " + QByteArray::number(m_body.size()) + "\r\nConnection: close\r\n\r\n";
        reply += m_body;
        socket->write(reply);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    int m_status = 200;
    QByteArray m_body;
    QByteArray m_headers;
    int m_requests = 0;
    bool m_hold = false;
    QByteArray m_lastRequest;
};
