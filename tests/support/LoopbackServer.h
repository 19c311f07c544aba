#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace tolvan::test {

// An HTTP/1.1 server on 127.0.0.1 that keeps every whole request (method,
// path, headers, body) and treats each the same way: one canned answer,
// silence, or a closed connection. Its connections are its children and
// close with it.
class LoopbackServer {
public:
    enum class Mode { answer, silent, close };

    struct Request {
        QByteArray method;
        QByteArray path;
        QList<QPair<QByteArray, QByteArray>> headers; // names in lower case
        QByteArray body;

        QByteArray header(const QByteArray& name) const
        {
            for (const auto& [key, value] : headers)
                if (key == name.toLower())
                    return value;
            return {};
        }
    };

    LoopbackServer()
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { readFrom(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                    m_buffers.remove(socket);
                    socket->deleteLater();
                });
            }
        });
    }

    quint16 port() const { return m_server.serverPort(); }

    QUrl url(const QString& path = QStringLiteral("/")) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
    }

    // Answers every request from now on with this status, body and extra
    // header lines (each ending in "\r\n").
    void answer(int status, const QByteArray& body = {}, const QByteArray& headers = {})
    {
        m_mode = Mode::answer;
        m_status = status;
        m_body = body;
        m_headers = headers;
    }
    // Silent: requests are kept but not answered. Close: each connection is
    // dropped once its request is in. Answer: the last answer again.
    void setMode(Mode mode) { m_mode = mode; }

    const QList<Request>& requests() const { return m_requests; }

private:
    void readFrom(QTcpSocket* socket)
    {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        Request request;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.path = requestLine.value(1);
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray name = lines[i].left(colon).trimmed().toLower();
            const QByteArray value = lines[i].mid(colon + 1).trimmed();
            request.headers.append({name, value});
            if (name == "content-length")
                length = value.toLongLong();
        }
        if (buffer.size() < end + 4 + length)
            return; // the body is still coming
        request.body = buffer.mid(end + 4, length);
        buffer.remove(0, end + 4 + length);
        m_requests.append(request);

        switch (m_mode) {
        case Mode::silent:
            return;
        case Mode::close:
            socket->abort();
            return;
        case Mode::answer:
            break;
        }
        QByteArray reply = "HTTP/1.1 " + QByteArray::number(m_status) + " Answer\r\n" + m_headers;
        // A 204 carries neither a body nor its length.
        const bool withBody = m_status != 204;
        if (withBody)
            reply += "Content-Length: " + QByteArray::number(m_body.size()) + "\r\n";
        reply += "Connection: close\r\n\r\n";
        if (withBody)
            reply += m_body;
        socket->write(reply);
        socket->disconnectFromHost();
    }

    QHash<QTcpSocket*, QByteArray> m_buffers;
    Mode m_mode = Mode::answer;
    int m_status = 200;
    QByteArray m_body;
    QByteArray m_headers;
    QList<Request> m_requests;
    // Last, so that it goes first: its sockets' disconnected handlers still
    // find the buffers they clean up.
    QTcpServer m_server;
};

} // namespace tolvan::test
