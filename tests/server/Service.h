#pragma once

// The built tolvan-mailbox on a loopback port of the system's choice, with
// its data in a folder of the test's own, and a plain HTTP client over a
// socket for requests the client library would never make: replays, lying
// lengths, cut bodies, strange paths.
#include "support/mailbox/MailboxService.h"
#include "exchange/SigningKey.h"
#include "foundation/Encodings.h"
#include "mailbox/MailboxRequest.h"


#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>
#include <optional>
#include <string>

namespace tolvan::test {

using Service = MailboxService;

#ifdef TOLVAN_CLOCK_SHIFT_LIBRARY
// The environment of a service whose wall clock runs `seconds` ahead of
// this one (behind, when negative).
inline QProcessEnvironment clockShiftedBy(qint64 seconds)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LD_PRELOAD", TOLVAN_CLOCK_SHIFT_LIBRARY);
    environment.insert("TOLVAN_CLOCK_SHIFT", QString::number(seconds));
    return environment;
}
#endif

// One HTTP request as bytes on the wire.
struct Call {
    QByteArray method;
    QByteArray path; // below the host, "/v1/…"
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    // The Content-Length announced; none: the body's own.
    std::optional<qint64> announced;
    // Bytes of the body sent before the connection is closed; none: all.
    std::optional<qint64> sendOnly;

    // Adds the signature headers as the client makes them.
    Call& signedBy(const SigningKey& key, qint64 time)
    {
        const QByteArray text = Mailbox::signingText(method, path, time, body);
        headers.append({"X-Tolvan-Time", QByteArray::number(time)});
        headers.append({"X-Tolvan-Signature", base64url(*key.sign(text)).toLatin1()});
        return *this;
    }
    Call& header(QByteArray name, QByteArray value)
    {
        headers.append({std::move(name), std::move(value)});
        return *this;
    }
};

struct Answer {
    int status = 0; // 0: no answer
    QByteArray body;
    QByteArray head;
};

// "201 x5, 429 x55": how many answers had each status.
inline std::string tally(const QList<int>& statuses)
{
    std::map<int, int> counts;
    for (int status : statuses)
        ++counts[status];
    std::string text;
    for (const auto& [status, count] : counts)
        text += (text.empty() ? "" : ", ") + std::to_string(status) + " x" + std::to_string(count);
    return text;
}

// base64url without padding, as every key, token and id goes on the wire.
inline QByteArray b64(const QByteArray& bytes)
{
    return base64url(bytes).toLatin1();
}

// The error code of a refusal ("no_space"), as the client reads it; empty
// for an answer that is none.
inline QByteArray errorCodeOf(const Answer& answer)
{
    return Mailbox::errorCode(answer.body).value_or(QString()).toLatin1();
}

inline qint64 nowSeconds()
{
    return QDateTime::currentSecsSinceEpoch();
}

// The call as bytes on the wire: its head, and its body or the part of it
// that is to be sent.
inline QByteArray wireOf(const Call& call)
{
    QByteArray wire = call.method + ' ' + call.path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!call.body.isEmpty() || call.announced)
        wire += "Content-Length: " + QByteArray::number(call.announced.value_or(call.body.size())) + "\r\n";
    for (const auto& [name, value] : call.headers)
        wire += name + ": " + value + "\r\n";
    wire += "\r\n";
    wire += call.sendOnly ? call.body.left(*call.sendOnly) : call.body;
    return wire;
}

// A connection to `port` on loopback, from the loopback address `from`
// (127.0.0.2, say, to be another client than the one at 127.0.0.1); -1
// when it cannot be made.
inline int connectTo(quint16 port, const char* from = nullptr)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sockaddr_in source{};
    source.sin_family = AF_INET;
    const bool bound = !from
                       || (::inet_pton(AF_INET, from, &source.sin_addr) == 1
                           && ::bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source) == 0);
    if (fd < 0 || !bound || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

// A connection to the Unix-domain socket at `path`; -1 when it cannot be
// made (errno says why).
inline int connectToSocket(const QString& path)
{
    const QByteArray name = path.toUtf8();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (name.size() >= qsizetype(sizeof address.sun_path)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()) + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        const int why = errno;
        ::close(fd);
        errno = why;
        return -1;
    }
    return fd;
}

inline Answer exchangeOn(int fd, const Call& call, int timeoutMs);

// Sends the call on a connection of its own (from `from`, as connectTo())
// and reads the answer (until its Content-Length, or the connection's end),
// within `timeoutMs`. Any thread.
inline Answer exchange(quint16 port, const Call& call, int timeoutMs = 20'000, const char* from = nullptr)
{
    return exchangeOn(connectTo(port, from), call, timeoutMs);
}

// The same through the Unix-domain socket at `path`, as a proxy would.
inline Answer exchangeVia(const QString& path, const Call& call, int timeoutMs = 20'000)
{
    return exchangeOn(connectToSocket(path), call, timeoutMs);
}

// The call on the connection `fd` (-1: none, no answer), which it closes.
inline Answer exchangeOn(int fd, const Call& call, int timeoutMs)
{
    const QByteArray wire = wireOf(call);
    Answer answer;
    if (fd < 0)
        return answer;
    // Sends and reads at once: a service that answers before it has read
    // the whole body (a refusal) is heard while the body still goes out.
    QByteArray received;
    qsizetype sent = 0;
    bool shut = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    const auto complete = [&received] {
        const qsizetype headEnd = received.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return false;
        const QByteArray head = received.left(headEnd);
        if (head.startsWith("HTTP/1.1 204"))
            return true;
        for (const QByteArray& line : head.split('\n'))
            if (line.toLower().startsWith("content-length:"))
                return received.size() - headEnd - 4 >= line.mid(15).trimmed().toLongLong();
        return false;
    };
    while (!complete()) {
        if (sent >= wire.size() && call.sendOnly && !shut) {
            ::shutdown(fd, SHUT_WR);
            shut = true;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd waiting{fd, short(POLLIN | (sent < wire.size() ? POLLOUT : 0)), 0};
        if (::poll(&waiting, 1, int(left.count())) <= 0)
            break;
        if (waiting.revents & POLLIN) {
            char buffer[65536];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            received.append(buffer, n);
        } else if (waiting.revents & POLLOUT) {
            const ssize_t n = ::send(fd, wire.constData() + sent, size_t(wire.size() - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0)
                sent += n;
            else if (errno != EAGAIN && errno != EWOULDBLOCK)
                sent = wire.size(); // the service stopped reading: listen for its answer
        } else {
            break;
        }
    }
    ::close(fd);
    const qsizetype headEnd = received.indexOf("\r\n\r\n");
    if (!received.startsWith("HTTP/1.1 ") || headEnd < 0)
        return answer;
    answer.status = received.mid(9, 3).toInt();
    answer.head = received.left(headEnd);
    answer.body = received.mid(headEnd + 4);
    return answer;
}

} // namespace tolvan::test
