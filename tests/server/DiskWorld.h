#pragma once

// What the tests of the service's data folder and disk share: a small disk
// of the test's own that can be filled, an upload held open half-way on a
// connection of its own, and an inbox's owner with a token to upload with.
#include "Service.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <sys/mount.h>
#include <sys/statvfs.h>

namespace tolvan::test {

// A tmpfs of a few megabytes on a folder of the test's own (or on the
// folder `at`, which must be there): a disk that fills. Mounting needs
// root (or the capability); ready() says whether it is there, why() why
// not. Unmounted with the object.
class SmallDisk {
public:
    explicit SmallDisk(int megabytes, const QString& at = {}) : m_at(at)
    {
        if (m_at.isEmpty() && !m_dir.isValid()) {
            m_why = "no temporary folder";
            return;
        }
        const QByteArray options = "size=" + QByteArray::number(megabytes) + "m,mode=0700";
        if (::mount("tmpfs", QFile::encodeName(path()).constData(), "tmpfs", 0, options.constData()) != 0) {
            m_why = QStringLiteral("cannot mount a tmpfs here (%1): a small disk needs root").arg(qt_error_string(errno));
            return;
        }
        m_mounted = true;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(path()).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool ready() const { return m_mounted; }
    QString why() const { return m_why; }
    QString path() const { return m_at.isEmpty() ? m_dir.path() : m_at; }

    qint64 freeBytes() const
    {
        struct statvfs disk {};
        if (::statvfs(QFile::encodeName(path()).constData(), &disk) != 0)
            return -1;
        return qint64(disk.f_bavail) * qint64(disk.f_frsize);
    }
    // Writes the file `name` on the disk until it refuses: the disk is full
    // after. False when it was not.
    bool fill(const QString& name)
    {
        QFile file(path() + '/' + name);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            return false;
        const QByteArray block(4096, 'f');
        while (file.write(block) == block.size()) {
        }
        file.close();
        return freeBytes() < 4096;
    }

private:
    QTemporaryDir m_dir;
    QString m_at;
    bool m_mounted = false;
    QString m_why;
};

// An upload on a connection of its own, sent in steps: the head (asking to
// continue where `askFirst`), then the body or a part of it, then the rest;
// the answer is read where it comes.
class HeldUpload {
public:
    HeldUpload(quint16 port, const Call& call, bool askFirst = false) : m_fd(connectTo(port)), m_call(call)
    {
        QByteArray head = call.method + ' ' + call.path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: "
                          + QByteArray::number(call.body.size()) + "\r\n";
        if (askFirst)
            head += "Expect: 100-continue\r\n";
        for (const auto& [name, value] : call.headers)
            head += name + ": " + value + "\r\n";
        m_sentHead = m_fd >= 0 && send(head + "\r\n");
    }
    ~HeldUpload()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    HeldUpload(const HeldUpload&) = delete;
    HeldUpload& operator=(const HeldUpload&) = delete;

    bool sentHead() const { return m_sentHead; }
    // After a head that asked first: true on "100 Continue", false on an
    // answer (read into status() and body()) or none.
    bool toldToContinue()
    {
        receive();
        if (!m_received.startsWith("HTTP/1.1 100 "))
            return false;
        m_received.remove(0, m_received.indexOf("\r\n\r\n") + 4);
        return true;
    }
    // The body's bytes from where the last call stopped up to `end` (all
    // when negative).
    bool sendBody(qsizetype end = -1)
    {
        end = end < 0 ? m_call.body.size() : end;
        const bool sent = send(m_call.body.mid(m_bodySent, end - m_bodySent));
        m_bodySent = end;
        return sent;
    }
    // The answer's status, once it came (0: none).
    int status()
    {
        receive();
        return m_received.startsWith("HTTP/1.1 ") ? m_received.mid(9, 3).toInt() : 0;
    }
    QByteArray body()
    {
        receive();
        const qsizetype headEnd = m_received.indexOf("\r\n\r\n");
        return headEnd < 0 ? QByteArray() : m_received.mid(headEnd + 4);
    }

private:
    bool send(const QByteArray& bytes)
    {
        for (qsizetype sent = 0; sent < bytes.size();) {
            const ssize_t n = ::send(m_fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += n;
        }
        return true;
    }
    // Reads until a whole answer is in (a head and its Content-Length), the
    // service closes, or 20 s pass.
    void receive()
    {
        const auto whole = [this] {
            const qsizetype headEnd = m_received.indexOf("\r\n\r\n");
            if (headEnd < 0)
                return false;
            if (m_received.startsWith("HTTP/1.1 100 "))
                return true;
            qint64 length = 0;
            for (const QByteArray& line : m_received.left(headEnd).split('\n'))
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
            return m_received.size() - headEnd - 4 >= length;
        };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (m_fd >= 0 && !whole()) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd waiting{m_fd, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&waiting, 1, int(left.count())) <= 0)
                return;
            char buffer[4096];
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return;
            m_received.append(buffer, n);
        }
    }

    int m_fd;
    Call m_call;
    bool m_sentHead = false;
    qsizetype m_bodySent = 0;
    QByteArray m_received;
};

// The owner of one inbox on a running service, with the tokens it handed
// out; every call signed anew.
class InboxOwner {
public:
    InboxOwner(quint16 port, char keyFill = 'o', QByteArray inbox = b64("inbox-of-owner-1"))
        : m_port(port), m_key(*SigningKey::fromRaw(QByteArray(32, keyFill))), m_inbox(std::move(inbox))
    {
    }

    void setPort(quint16 port) { m_port = port; }
    const QByteArray& inbox() const { return m_inbox; }

    Answer registerInbox() { return send(registration()); }
    Call registration()
    {
        return signedCall("POST", "/v1/inboxes",
                          R"({"inbox":")" + m_inbox + R"(","signKey":")" + b64(m_key.publicKey()) + "\"}");
    }
    // The signing time of the next call; those after it follow one apart.
    void signNextAt(qint64 time) { m_time = time; }
    Answer addToken(const QByteArray& token)
    {
        return send(signedCall("POST", "/v1/inboxes/" + m_inbox + "/tokens",
                               R"({"tokenHash":")" + hash(token) + R"(","expiresAt":)"
                                   + QByteArray::number(m_time + 3800) + '}'));
    }
    Answer revoke(const QByteArray& token)
    {
        return send(signedCall("DELETE", "/v1/inboxes/" + m_inbox + "/tokens/" + hash(token)));
    }
    // The owner's call, signed with a time not used before.
    Call signedCall(QByteArray method, QByteArray path, QByteArray body = {})
    {
        Call call{std::move(method), std::move(path), std::move(body), {}, {}, {}};
        return call.signedBy(m_key, m_time++);
    }
    Call listing() { return signedCall("GET", "/v1/inboxes/" + m_inbox + "/packages"); }
    Call download(const QByteArray& id) { return signedCall("GET", "/v1/inboxes/" + m_inbox + "/packages/" + id); }
    Call removal(const QByteArray& id) { return signedCall("DELETE", "/v1/inboxes/" + m_inbox + "/packages/" + id); }
    // A reviewer's upload with `token`, unsigned as the client sends it.
    Call upload(const QByteArray& token, QByteArray body) const
    {
        Call call{"POST", "/v1/inboxes/" + m_inbox + "/packages", std::move(body), {}, {}, {}};
        return call.header("X-Tolvan-Token", b64(token)).header("X-Tolvan-Sender", b64(m_key.publicKey()));
    }
    // The replies for the sender of `token` (this owner's key here), as
    // the reviewer's client asks for them, signed.
    Call replyListing(const QByteArray& token)
    {
        Call call{"GET", "/v1/inboxes/" + m_inbox + "/replies", {}, {}, {}, {}};
        call.header("X-Tolvan-Token", b64(token)).header("X-Tolvan-Sender", b64(m_key.publicKey()));
        return call.signedBy(m_key, m_time++);
    }
    Answer send(const Call& call) const { return exchange(m_port, call); }

    // The ids of the packages the inbox lists.
    QList<QByteArray> packageIds()
    {
        const Answer list = send(listing());
        QList<QByteArray> ids;
        for (qsizetype at = list.body.indexOf("\"id\":\""); at >= 0; at = list.body.indexOf("\"id\":\"", at + 1))
            ids.append(list.body.mid(at + 6, 36));
        return ids;
    }

private:
    static QByteArray hash(const QByteArray& token)
    {
        return b64(QCryptographicHash::hash(token, QCryptographicHash::Sha256));
    }

    quint16 m_port;
    SigningKey m_key;
    QByteArray m_inbox;
    // Signing times one apart from well back in the allowed skew, so that
    // hundreds of calls stay within it.
    qint64 m_time = nowSeconds() - 200;
};

inline QStringList filesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot);
}

} // namespace tolvan::test
