#pragma once

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

class QTcpSocket;

namespace tolvan {
class Clock;
}

namespace tolvan::test {

// The mailbox service as the client expects it, on 127.0.0.1 at a port of
// its own, with all its state in memory: inboxes with their signing keys,
// tokens by hash with expiry and binding, packages, replies, short links and
// the developer's feedback. It checks every signature against the right key
// (registering an inbox: the key in the body; the inbox's own requests: the
// key it was registered with; a reviewer's requests: X-Tolvan-Sender), over
// the text rebuilt from the request as it arrived, at a time within 300 s of
// its clock, each (key, time) taken once.
//
// Any route can be made to misbehave, once or always: any answer, a body cut
// short, silence, a slow or endless drip, gzip bodies (whole, cut, bombs),
// refused signatures. Every request is logged
// with the verdict. Main thread.
class MailboxServer : public QAbstractHttpServer {
    Q_OBJECT

public:
    // What a route does instead of its usual work.
    struct Behaviour {
        enum class Kind {
            answer,          // this status, body and headers
            cut,             // announces the whole body, sends `sendBytes` of it, closes
            stall,           // never answers, keeps the connection open
            drip,            // the answer `dripBytes` at a time, one piece every `dripEvery`, then closes
            refuseSignature, // the signature counts as wrong
        };
        Kind kind = Kind::answer;
        int status = 200;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
        // Content-Length announced instead of the body's own (answer, drip);
        // below 0: none, the body ending with the connection.
        std::optional<qint64> announcedLength;
        qint64 sendBytes = 0;
        qint64 dripBytes = 1;
        bool endless = false; // drip the body over and over, never closing
        std::chrono::milliseconds dripEvery{10};

        static Behaviour answer(int status, QByteArray body = {}, QList<QPair<QByteArray, QByteArray>> headers = {});
        static Behaviour error(int status, const QString& code);
        static Behaviour cut(int status, QByteArray body, qint64 sendBytes);
        static Behaviour stall();
        static Behaviour drip(int status, QByteArray body, qint64 bytes, std::chrono::milliseconds every);
        static Behaviour refuseSignature();
        // `plain` packed as gzip and sent with "Content-Encoding: gzip" and
        // the packed length, as a service that compresses unasked would.
        static Behaviour gzipped(int status, const QByteArray& plain);
        // A 200 whose gzip body unpacks to `inflated` zero bytes: a few
        // hundred KiB on the wire, announced as such.
        static Behaviour gzipBomb(qint64 inflated);
        // `plain` as gzip whose stream is cut in the middle: the length
        // announced is what is sent, so only unpacking finds the cut.
        static Behaviour gzipCut(int status, const QByteArray& plain);
        // One byte every `every` without a length, never ending: a wait for
        // data never runs out.
        static Behaviour endlessDrip(std::chrono::milliseconds every);
    };

    // `plain`, or `zeros` zero bytes after it, packed as one gzip member.
    static QByteArray gzip(const QByteArray& plain, qint64 zeros = 0);
    enum class Times { once, always };

    // One request as it arrived and what the server made of it.
    struct Logged {
        QByteArray method;
        QString path; // with "/v1" and the query
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        int status = 0;  // 0: not answered (cut, stalled)
        QString verdict; // "ok", a code with its reason, or the override used

        // The values of every header of that name, in order.
        QList<QByteArray> values(const QByteArray& name) const;
        QByteArray header(const QByteArray& name) const { return values(name).value(0); }
    };

    struct Token {
        qint64 expiresAt = 0;
        std::optional<QString> boundTo; // the sender's fingerprint once bound
    };
    struct Package {
        QString id;
        QByteArray bytes;
        qint64 receivedAt = 0;
        QString tokenHash;
    };
    struct Inbox {
        QByteArray signKey; // 32 raw bytes
        QMap<QString, Token> tokens;
        QList<Package> packages;
    };
    struct Reply {
        QString id;
        QString to; // token hash
        QByteArray body;
    };

    // Signatures are judged by this clock, which the test moves.
    explicit MailboxServer(Clock& clock, QObject* parent = nullptr);
    ~MailboxServer() override;

    quint16 port() const { return m_port; }
    // "http://127.0.0.1:<port>/v1"
    QUrl baseUrl() const;

    // Requests of `method` whose path below "/v1" matches `path` entirely
    // (a regular expression) get `behaviour`, the first matching override
    // winning; a `once` override is used up by its first request.
    void on(const QByteArray& method, const QString& path, Behaviour behaviour, Times times = Times::always);
    void clearOverrides();

    const QList<Logged>& log() const { return m_log; }
    // The requests of one method and path below "/v1".
    QList<Logged> requests(const QByteArray& method, const QString& path) const;
    void clearLog() { m_log.clear(); }

    const QMap<QString, Inbox>& inboxes() const { return m_inboxes; }
    const QList<Reply>& replies() const { return m_replies; }
    QMap<QString, QByteArray> links() const { return m_links; }
    // Stores a link's blob text as posting it would (a test's own id).
    void addLink(const QString& id, const QByteArray& blob) { m_links.insert(id, blob); }

    // The inbox that collects the developer's feedback; none: feedback is off.
    void setFeedbackInbox(const std::optional<QString>& inbox) { m_feedbackInbox = inbox; }
    // Packages one token may post per day of the server's clock.
    void setDailyLimit(int limit) { m_dailyLimit = limit; }
    // Packages an inbox holds at most.
    void setInboxLimit(int limit) { m_inboxLimit = limit; }
    // State as earlier requests would have left it.
    void addInbox(const QString& inbox, const QByteArray& signKey) { m_inboxes[inbox].signKey = signKey; }
    void addToken(const QString& inbox, const QString& hash, Token token) { m_inboxes[inbox].tokens[hash] = token; }

    // The largest package taken: 25 MiB.
    static constexpr qint64 maxPackageBytes = 25 * 1024 * 1024;
    // How far a signing time may lie from the server's clock.
    static constexpr qint64 maxSkewSeconds = 300;

    // What a binding names: the first 10 bytes of the SHA-256 of the key,
    // unpadded base64url (14 characters).
    static QString fingerprint(const QByteArray& key);

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    struct Override {
        QByteArray method;
        QRegularExpression path;
        Behaviour behaviour;
        Times times;
    };
    struct Outcome {
        int status = 200;
        QByteArray body;
        QString verdict = QStringLiteral("ok");
    };

    Outcome route(const QHttpServerRequest& request, const QString& path, bool refuseSignatures);
    // None when the signature holds for `key`; else why not.
    std::optional<QString> signatureFault(const QHttpServerRequest& request, const QByteArray& key,
                                          bool refuse);
    void respond(QTcpSocket* socket, const Behaviour& behaviour);
    qint64 now() const;

    Clock& m_clock;
    quint16 m_port = 0;
    QList<Override> m_overrides;
    QList<Logged> m_log;
    QMap<QString, Inbox> m_inboxes;
    QList<Reply> m_replies;
    QMap<QString, QByteArray> m_links;
    QMap<QString, QString> m_linkTokens; // link id → token hash
    QSet<QPair<QByteArray, qint64>> m_usedTimes;
    QMap<QPair<QString, qint64>, int> m_postsPerDay; // (token hash, day)
    std::optional<QString> m_feedbackInbox;
    int m_dailyLimit = 50;
    int m_inboxLimit = 200;
    quint64 m_nextId = 1;
};

} // namespace tolvan::test
