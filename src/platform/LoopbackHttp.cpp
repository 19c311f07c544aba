#include "platform/LoopbackHttp.h"

#include <QList>

#include <algorithm>
#include <cerrno>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tolvan::LoopbackHttp {
namespace {

using Clock = std::chrono::steady_clock;

struct Socket {
    int fd = -1;
    ~Socket()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Waits for `events` on `fd` until `deadline`; 0 when ready, else errno.
int wait(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return ETIMEDOUT;
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, int(std::min<qint64>(left, 1000)));
        if (n > 0)
            return 0;
        if (n < 0 && errno != EINTR)
            return errno;
    }
}

// What is known of an answer once its header is in.
struct Head {
    int status = 0;
    qsizetype bodyStart = 0;
    qsizetype length = -1; // Content-Length; -1: up to the end of the connection
};

// A Content-Length: decimal digits only (no sign, no blanks inside), and
// no more than `room`. Counted without ever passing `room`, so a length
// near 2^64 neither wraps nor overflows what it is added to.
std::expected<qsizetype, Error> contentLength(const QByteArray& value, qsizetype room)
{
    if (value.isEmpty() || !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::unexpected(EBADMSG);
    const auto cap = quint64(std::max<qsizetype>(room, 0));
    quint64 length = 0;
    for (const char c : value) {
        const auto digit = quint64(c - '0');
        if (digit > cap || length > (cap - digit) / 10)
            return std::unexpected(EMSGSIZE);
        length = length * 10 + digit;
    }
    return qsizetype(length);
}

// The head of `answer` when its blank line has arrived; EBADMSG when what
// arrived cannot be HTTP/1.x, EMSGSIZE when its length would take the whole
// answer past `limit`; none while it is incomplete.
std::expected<std::optional<Head>, Error> head(const QByteArray& answer, qsizetype limit)
{
    const qsizetype end = answer.indexOf("\r\n\r\n");
    if (end < 0)
        return std::optional<Head>();
    const QList<QByteArray> lines = answer.left(end).split('\n');
    const QList<QByteArray> status = lines.first().trimmed().split(' ');
    if (status.size() < 2 || !status[0].startsWith("HTTP/1."))
        return std::unexpected(EBADMSG);
    bool number = false;
    Head h;
    h.status = status[1].toInt(&number);
    if (!number || status[1].size() != 3)
        return std::unexpected(EBADMSG);
    h.bodyStart = end + 4;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = lines[i].left(colon).trimmed().toLower();
        const QByteArray value = lines[i].mid(colon + 1).trimmed();
        if (name == "content-length") {
            const std::expected<qsizetype, Error> length = contentLength(value, limit - h.bodyStart);
            if (!length)
                return std::unexpected(length.error());
            // Two lengths that disagree leave the body's end unknown.
            if (h.length >= 0 && h.length != *length)
                return std::unexpected(EBADMSG);
            h.length = *length;
        } else if (name == "transfer-encoding" && value.toLower() != "identity") {
            // Chunked answers are not read: the endpoints this is for send
            // their length.
            return std::unexpected(EBADMSG);
        }
    }
    return std::optional<Head>(h);
}

} // namespace

std::expected<QByteArray, Error> get(quint16 port, const QByteArray& path, std::chrono::milliseconds timeout,
                                     qsizetype limit)
{
    const Clock::time_point deadline = Clock::now() + timeout;
    Socket s;
    s.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (s.fd < 0)
        return std::unexpected(errno);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(s.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EINPROGRESS)
            return std::unexpected(errno);
        if (const int e = wait(s.fd, POLLOUT, deadline); e != 0)
            return std::unexpected(e);
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
            return std::unexpected(errno);
        if (error != 0)
            return std::unexpected(error);
    }

    const QByteArray request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port)
                               + "\r\nAccept: application/json\r\nConnection: close\r\n\r\n";
    for (qsizetype sent = 0; sent < request.size();) {
        const ssize_t n = ::send(s.fd, request.constData() + sent, size_t(request.size() - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return std::unexpected(errno);
        if (const int e = wait(s.fd, POLLOUT, deadline); e != 0)
            return std::unexpected(e);
    }

    QByteArray answer;
    std::optional<Head> known;
    char buffer[16384];
    for (;;) {
        if (known && known->length >= 0 && answer.size() >= known->bodyStart + known->length)
            break;
        const ssize_t n = ::recv(s.fd, buffer, sizeof buffer, 0);
        if (n == 0)
            break; // the server closed: the answer is whole, or short
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN)
                return std::unexpected(errno);
            if (const int e = wait(s.fd, POLLIN, deadline); e != 0)
                return std::unexpected(e);
            continue;
        }
        if (answer.size() + n > limit)
            return std::unexpected(EMSGSIZE);
        answer.append(buffer, n);
        if (!known) {
            const std::expected<std::optional<Head>, Error> parsed = head(answer, limit);
            if (!parsed)
                return std::unexpected(parsed.error());
            known = *parsed;
        }
    }
    if (!known)
        return std::unexpected(EBADMSG);
    if (known->status != 200)
        return std::unexpected(known->status);
    if (known->length >= 0 && answer.size() < known->bodyStart + known->length)
        return std::unexpected(EBADMSG);
    return known->length >= 0 ? answer.mid(known->bodyStart, known->length) : answer.mid(known->bodyStart);
}

} // namespace tolvan::LoopbackHttp
