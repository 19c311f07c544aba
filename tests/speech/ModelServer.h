#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace tolvan::test {

// A file server on 127.0.0.1 for model downloads, with the ways a real one
// goes wrong: a chosen status, a redirect, no Content-Length, a body cut off
// or stalling part way. Keeps the path of every request.
class ModelServer {
public:
    struct Route {
        Route(int status = 200, QByteArray body = {}, bool sendLength = true, QByteArray location = {},
              qint64 cutAfter = -1, qint64 stallAfter = -1)
            : status(status), body(std::move(body)), sendLength(sendLength), location(std::move(location)),
              cutAfter(cutAfter), stallAfter(stallAfter)
        {
        }
        int status = 200;
        QByteArray body;
        bool sendLength = true;
        QByteArray location;  // for a redirect
        qint64 cutAfter = -1;   // close after this many body bytes
        qint64 stallAfter = -1; // go silent after this many body bytes
    };

    ModelServer()
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                socket->setParent(&m_server);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { readFrom(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    QUrl url(const QString& path) const { return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path)); }
    void route(const QByteArray& path, Route route) { m_routes.insert(path, std::move(route)); }
    const QList<QByteArray>& requests() const { return m_requests; }

private:
    void readFrom(QTcpSocket* socket)
    {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QByteArray path = buffer.left(buffer.indexOf("\r\n")).split(' ').value(1);
        buffer.remove(0, end + 4);
        m_requests.append(path);
        const Route route = m_routes.value(path, Route{404, "not here"});

        QByteArray head = "HTTP/1.1 " + QByteArray::number(route.status) + " Answer\r\n";
        if (!route.location.isEmpty())
            head += "Location: " + route.location + "\r\n";
        if (route.sendLength)
            head += "Content-Length: " + QByteArray::number(route.body.size()) + "\r\n";
        head += "Connection: close\r\n\r\n";
        socket->write(head);
        if (route.stallAfter >= 0) {
            socket->write(route.body.left(route.stallAfter));
            return; // silent from here on
        }
        socket->write(route.cutAfter >= 0 ? route.body.left(route.cutAfter) : route.body);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QByteArray, Route> m_routes;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    QList<QByteArray> m_requests;
};

} // namespace tolvan::test
