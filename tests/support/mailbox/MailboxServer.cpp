/*
 * A local HTTP server for tests that plays a mailbox service under /v1. Each request is logged,
 * then answered either by the first scripted override whose method and anchored path match, or by
 * route, which checks Ed25519 signatures and updates an in-memory model of inboxes, tokens,
 * packages, replies and short links. respond writes raw HTTP to the socket, so a Behaviour can
 * also cut, stall, drip or gzip an answer. Time comes from the injected Clock, so tests can move
 * it between requests. A signature's key and time pair is accepted at most once.
 */
#include "support/mailbox/MailboxServer.h"

#include "core/Clock.h"
#include "foundation/Ed25519.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QHttpServerRequest>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <zlib.h>

#include <memory>

namespace tolvan::test {
namespace {

// Unpadded base64url, used by encode64 for fingerprints, token hashes and link ids.
constexpr auto base64urlOptions = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

// Returns nullopt when the text holds characters outside the base64url alphabet. isBase64urlText
// adds its own checks on '=', '+' and '/'.
std::optional<QByteArray> decode64(const QByteArray& text)
{
    auto result = QByteArray::fromBase64Encoding(text, QByteArray::Base64UrlEncoding
                                                           | QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return *result;
}

QString encode64(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64(base64urlOptions));
}

// Raw 32-byte digest; callers encode it themselves (hex for the signed text, base64url elsewhere).
QByteArray sha256(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// Gives the upper-case names that overrides, the log, route and the signed text compare against;
// any method not listed becomes "OTHER".
QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Head: return "HEAD";
    case QHttpServerRequest::Method::Patch: return "PATCH";
    case QHttpServerRequest::Method::Options: return "OPTIONS";
    default: return "OTHER";
    }
}

// Matches names case-insensitively and keeps every repeat in order, so signatureFault can refuse a
// header that was sent twice.
QList<QByteArray> headerValues(const QList<QPair<QByteArray, QByteArray>>& headers, const QByteArray& name)
{
    QList<QByteArray> values;
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            values.append(value);
    return values;
}

// For example, code "not_found" gives the body {"error":"not_found"}.
QByteArray errorBody(const QString& code)
{
    return QJsonDocument(QJsonObject{{"error", code}}).toJson(QJsonDocument::Compact);
}

// Reason phrase for the status line. Statuses not listed, such as the 507 of a full inbox, get
// "Answer".
QByteArray reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 413: return "Payload Too Large";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Answer";
    }
}

// Builds the status line and headers. For status 200, length 5 and no headers of its own this
// gives "HTTP/1.1 200 OK", then "Content-Type: application/json" and "Content-Length: 5". The
// behaviour's headers come first and replace the JSON type when they name one.
QByteArray head(const MailboxServer::Behaviour& behaviour, qint64 length)
{
    QByteArray text = "HTTP/1.1 " + QByteArray::number(behaviour.status) + ' ' + reason(behaviour.status) + "\r\n";
    bool typed = false;
    for (const auto& [name, value] : behaviour.headers) {
        text += name + ": " + value + "\r\n";
        typed = typed || name.compare("Content-Type", Qt::CaseInsensitive) == 0;
    }
    if (!typed && length > 0)
        text += "Content-Type: application/json\r\n";
    if (length < 0)
        text += "Connection: close\r\n"; // the body ends where the connection does
    else if (behaviour.status != 204 && behaviour.status >= 200)
        text += "Content-Length: " + QByteArray::number(length) + "\r\n";
    return text + "\r\n";
}

// A JSON object body, or none.
std::optional<QJsonObject> objectOf(const QByteArray& body)
{
    // Empty or broken JSON, and any top-level value that is not an object, give nullopt.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// A length of -1 accepts any length. The lengths callers ask for follow from unpadded base64url:
// 22 characters carry 16 bytes, 43 carry 32 bytes (a key or a SHA-256), and 14 carry the 10 bytes
// of a fingerprint.
bool isBase64urlText(const QJsonValue& value, qsizetype length)
{
    if (!value.isString())
        return false;
    const QByteArray text = value.toString().toLatin1();
    return (length < 0 || text.size() == length) && decode64(text).has_value() && !text.contains('=')
           && !text.contains('+') && !text.contains('/');
}

} // namespace

// The plain case that the other factories start from before they change kind and the extra fields.
MailboxServer::Behaviour MailboxServer::Behaviour::answer(int status, QByteArray body,
                                                          QList<QPair<QByteArray, QByteArray>> headers)
{
    Behaviour behaviour;
    behaviour.status = status;
    behaviour.body = std::move(body);
    behaviour.headers = std::move(headers);
    return behaviour;
}

MailboxServer::Behaviour MailboxServer::Behaviour::error(int status, const QString& code)
{
    return answer(status, errorBody(code));
}

// The head announces the whole body, but only sendBytes bytes are written before the connection
// closes, so the client sees a short body.
MailboxServer::Behaviour MailboxServer::Behaviour::cut(int status, QByteArray body, qint64 sendBytes)
{
    Behaviour behaviour = answer(status, std::move(body));
    behaviour.kind = Kind::cut;
    behaviour.sendBytes = sendBytes;
    return behaviour;
}

// Nothing is written and the connection stays open; handleRequest logs it with status 0.
MailboxServer::Behaviour MailboxServer::Behaviour::stall()
{
    Behaviour behaviour;
    behaviour.kind = Kind::stall;
    return behaviour;
}

// The head goes out at once, then `bytes` of the body on each tick of `every`, until the body is
// sent and the connection closes.
MailboxServer::Behaviour MailboxServer::Behaviour::drip(int status, QByteArray body, qint64 bytes,
                                                        std::chrono::milliseconds every)
{
    Behaviour behaviour = answer(status, std::move(body));
    behaviour.kind = Kind::drip;
    behaviour.dripBytes = bytes;
    behaviour.dripEvery = every;
    return behaviour;
}

// Not answered as an override: handleRequest passes refuse to route, so the first signature check
// fails with 401 and the log keeps route's verdict.
MailboxServer::Behaviour MailboxServer::Behaviour::refuseSignature()
{
    Behaviour behaviour;
    behaviour.kind = Kind::refuseSignature;
    return behaviour;
}

MailboxServer::Behaviour MailboxServer::Behaviour::gzipped(int status, const QByteArray& plain)
{
    return answer(status, gzip(plain), {{"Content-Type", "application/octet-stream"}, {"Content-Encoding", "gzip"}});
}

// A small compressed body whose content inflates to `inflated` zero bytes.
MailboxServer::Behaviour MailboxServer::Behaviour::gzipBomb(qint64 inflated)
{
    return answer(200, gzip({}, inflated),
                  {{"Content-Type", "application/octet-stream"}, {"Content-Encoding", "gzip"}});
}

// Only the first half of the gzip stream, so inflating runs out before the stream's end and
// trailer.
MailboxServer::Behaviour MailboxServer::Behaviour::gzipCut(int status, const QByteArray& plain)
{
    const QByteArray packed = gzip(plain);
    return answer(status, packed.left(packed.size() / 2),
                  {{"Content-Type", "application/octet-stream"}, {"Content-Encoding", "gzip"}});
}

// One of 64 'd' bytes per tick; announcedLength -1 makes head send "Connection: close" without a
// length, and respond starts the body over each time it reaches the end.
MailboxServer::Behaviour MailboxServer::Behaviour::endlessDrip(std::chrono::milliseconds every)
{
    Behaviour behaviour = drip(200, QByteArray(64, 'd'), 1, every);
    behaviour.announcedLength = -1;
    behaviour.endless = true;
    return behaviour;
}

// Compresses plain, then `zeros` zero bytes fed in 1 MiB chunks, then finishes the stream. For
// zeros = 2.5 MiB the chunks are 1 MiB, 1 MiB and 0.5 MiB. Gives an empty array when zlib cannot
// start.
QByteArray MailboxServer::gzip(const QByteArray& plain, qint64 zeros)
{
    z_stream stream{};
    // 15 window bits, and 16 more for the gzip wrapper.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    QByteArray packed;
    QByteArray out(1 << 16, Qt::Uninitialized);
    const QByteArray zeroChunk(1 << 20, '\0');
    // Repeats while deflate fills the whole 64 KiB output buffer, since a full buffer can mean
    // more output is pending; each pass appends only the bytes produced.
    const auto feed = [&](const QByteArray& input, int flush) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.constData()));
        stream.avail_in = uInt(input.size());
        do {
            stream.next_out = reinterpret_cast<Bytef*>(out.data());
            stream.avail_out = uInt(out.size());
            deflate(&stream, flush);
            packed.append(out.constData(), out.size() - qsizetype(stream.avail_out));
        } while (stream.avail_out == 0);
    };
    feed(plain, Z_NO_FLUSH);
    for (qint64 left = zeros; left > 0; left -= zeroChunk.size())
        feed(left >= zeroChunk.size() ? zeroChunk : zeroChunk.left(left), Z_NO_FLUSH);
    // An empty input with Z_FINISH flushes what is left and writes the gzip trailer.
    feed({}, Z_FINISH);
    deflateEnd(&stream);
    return packed;
}

QList<QByteArray> MailboxServer::Logged::values(const QByteArray& name) const
{
    return headerValues(headers, name);
}

MailboxServer::MailboxServer(Clock& clock, QObject* parent)
    : QAbstractHttpServer(parent), m_clock(clock)
{
    // Port 0 lets the system pick a free loopback port; baseUrl reads it back from m_port.
    m_port = listen(QHostAddress::LocalHost, 0);
}

MailboxServer::~MailboxServer() = default;

QUrl MailboxServer::baseUrl() const
{
    // Includes /v1 because handleRequest only routes paths below it.
    return QUrl(QStringLiteral("http://127.0.0.1:%1/v1").arg(m_port));
}

QString MailboxServer::fingerprint(const QByteArray& key)
{
    // The first 10 bytes of the key's SHA-256 as 14 base64url characters, the form a token's
    // boundTo holds.
    return encode64(sha256(key).left(10));
}

void MailboxServer::on(const QByteArray& method, const QString& path, Behaviour behaviour, Times times)
{
    // The anchored pattern must match the whole path below /v1, for example
    // "/inboxes/[^/]+/packages". Overrides are tried in the order they were added.
    m_overrides.append(Override{method, QRegularExpression(QRegularExpression::anchoredPattern(path)),
                                std::move(behaviour), times});
}

void MailboxServer::clearOverrides()
{
    m_overrides.clear();
}

// The path is given without /v1 and must equal the logged one exactly, query included.
QList<MailboxServer::Logged> MailboxServer::requests(const QByteArray& method, const QString& path) const
{
    QList<Logged> found;
    for (const Logged& logged : m_log)
        if (logged.method == method && logged.path == QStringLiteral("/v1") + path)
            found.append(logged);
    return found;
}

qint64 MailboxServer::now() const
{
    // Seconds from the test clock; signature skew, token expiry, daily buckets and receivedAt all
    // use it.
    return m_clock.now().toSecsSinceEpoch();
}

bool MailboxServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    Logged logged;
    logged.method = methodName(request.method());
    // The decoded path plus the query, so the log and requests() can tell queries apart.
    logged.path = request.url().path(QUrl::FullyDecoded);
    if (request.url().hasQuery())
        logged.path += u'?' + request.url().query();
    logged.headers = request.headers();
    logged.body = request.body();

    // Drops the "/v1" prefix but keeps the slash: "/v1/inboxes/x" becomes "/inboxes/x". Any other
    // path gives an empty string.
    const QString below = logged.path.startsWith(QStringLiteral("/v1/")) ? logged.path.mid(3) : QString();
    std::optional<Behaviour> behaviour;
    for (qsizetype i = 0; i < m_overrides.size(); ++i) {
        const Override& candidate = m_overrides[i];
        if (candidate.method != logged.method || !candidate.path.match(below).hasMatch())
            continue;
        behaviour = candidate.behaviour;
        // A once-override is removed on its first use; the loop breaks right after, so the removal
        // does not shift a later index.
        if (candidate.times == Times::once)
            m_overrides.removeAt(i);
        break;
    }

    const bool refuse = behaviour && behaviour->kind == Behaviour::Kind::refuseSignature;
    if (behaviour && !refuse) {
        // Only answer and drip log their status; cut and stall log 0.
        logged.status = behaviour->kind == Behaviour::Kind::answer || behaviour->kind == Behaviour::Kind::drip
                            ? behaviour->status
                            : 0;
        logged.verdict = QStringLiteral("override");
        m_log.append(logged);
        respond(socket, *behaviour);
        return true;
    }
    // Paths outside /v1 get 404 without entering route.
    const Outcome outcome = below.isEmpty() ? Outcome{404, errorBody("not_found"), "not_found: outside /v1"}
                                            : route(request, below, refuse);
    logged.status = outcome.status;
    logged.verdict = outcome.verdict;
    m_log.append(logged);
    // Route outcomes are always written whole, in one answer.
    respond(socket, Behaviour::answer(outcome.status, outcome.body));
    return true;
}

void MailboxServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket)
{
    // handleRequest takes every request; this is never reached.
    Q_UNUSED(request);
    respond(socket, Behaviour::error(404, "not_found"));
}

void MailboxServer::respond(QTcpSocket* socket, const Behaviour& behaviour)
{
    switch (behaviour.kind) {
    case Behaviour::Kind::answer:
    case Behaviour::Kind::refuseSignature:
        // announcedLength, when set, replaces the real body size in the head, so the announced
        // length can differ from what is sent.
        socket->write(head(behaviour, behaviour.announcedLength.value_or(behaviour.body.size())) + behaviour.body);
        return;
    case Behaviour::Kind::cut:
        socket->write(head(behaviour, behaviour.body.size()) + behaviour.body.left(behaviour.sendBytes));
        socket->disconnectFromHost();
        return;
    case Behaviour::Kind::stall: return;
    // The timer is a child of the socket and dies with it. The QPointer covers a socket deleted
    // between ticks. The position lives in a shared_ptr because the lambda holds copies of what it
    // captures.
    case Behaviour::Kind::drip: {
        socket->write(head(behaviour, behaviour.announcedLength.value_or(behaviour.body.size())));
        auto* timer = new QTimer(socket);
        auto sent = std::make_shared<qint64>(0);
        QPointer<QTcpSocket> guarded(socket);
        const QByteArray body = behaviour.body;
        // At least one byte per tick, so a dripBytes of 0 still moves forward.
        const qint64 step = std::max<qint64>(1, behaviour.dripBytes);
        const bool endless = behaviour.endless;
        QObject::connect(timer, &QTimer::timeout, socket, [guarded, timer, sent, body, step, endless] {
            if (!guarded)
                return;
            // Not faster than the peer reads: a client that stops reading
            // leaves the rest unsent.
            if (guarded->bytesToWrite() > 4 * step)
                return;
            // With step 3 and a 10-byte body the ticks send 3, 3, 3 and 1 bytes; mid returns only
            // what remains.
            guarded->write(body.mid(*sent, step));
            *sent += step;
            // Wraps before the end check below, so an endless drip keeps sending until the client
            // goes away.
            if (endless && *sent >= body.size())
                *sent = 0;
            if (*sent >= body.size()) {
                timer->stop();
                guarded->disconnectFromHost();
            }
        });
        timer->start(behaviour.dripEvery);
        return;
    }
    }
}

std::optional<QString> MailboxServer::signatureFault(const QHttpServerRequest& request, const QByteArray& key,
                                                     bool refuse)
{
    // Checks run in this order: refuse, exactly one time and one signature header, time format,
    // skew, signature shape, key size, the Ed25519 check, and replay.
    if (refuse)
        return QStringLiteral("refused on purpose");
    const QList<QPair<QByteArray, QByteArray>> headers = request.headers();
    const QList<QByteArray> times = headerValues(headers, "X-Tolvan-Time");
    const QList<QByteArray> signatures = headerValues(headers, "X-Tolvan-Signature");
    if (times.size() != 1 || signatures.size() != 1)
        return QStringLiteral("%1 times, %2 signatures").arg(times.size()).arg(signatures.size());
    const QByteArray& timeText = times.first();
    // At most 18 digits, so toLongLong cannot overflow a qint64 (whose maximum has 19 digits); no
    // sign is allowed.
    bool number = !timeText.isEmpty() && timeText.size() <= 18;
    for (char c : timeText)
        number = number && c >= '0' && c <= '9';
    if (!number)
        return QStringLiteral("time not a number");
    const qint64 time = timeText.toLongLong();
    if (std::abs(time - now()) > maxSkewSeconds)
        return QStringLiteral("time %1 s off").arg(time - now());
    const std::optional<QByteArray> signature = decode64(signatures.first());
    // 64 bytes in unpadded base64url take exactly 86 characters; the length check refuses padded
    // or longer text.
    if (!signature || signature->size() != 64 || signatures.first().size() != 86)
        return QStringLiteral("signature not 86 base64url characters");
    if (key.size() != 32)
        return QStringLiteral("key not 32 bytes");
    QByteArray path = request.url().path(QUrl::FullyDecoded).toUtf8();
    if (request.url().hasQuery())
        path += '?' + request.url().query().toUtf8();
    // The signed text, one field per line: a fixed tag, the method, the full path with /v1 and
    // query, the time exactly as sent, and the lower-case hex SHA-256 of the body, for example
    // "tolvan-inbox-v1\nPOST\n/v1/inboxes/abc/tokens\nT\n<hex>".
    const QByteArray text = "tolvan-inbox-v1\n" + methodName(request.method()) + '\n' + path + '\n' + timeText
                            + '\n' + sha256(request.body()).toHex();
    const auto bytes = [](const QByteArray& array) { return std::string_view(array.constData(), size_t(array.size())); };
    if (!Ed25519::verify(bytes(key), bytes(text), bytes(*signature)))
        return QStringLiteral("signature does not verify");
    // Checked only after the signature verifies, so a forged request does not use up a time; the
    // same key may sign again with a different second.
    if (m_usedTimes.contains({key, time}))
        return QStringLiteral("time %1 used before by this key").arg(time);
    m_usedTimes.insert({key, time});
    return std::nullopt;
}

MailboxServer::Outcome MailboxServer::route(const QHttpServerRequest& request, const QString& path, bool refuse)
{
    // path starts with "/", so "/inboxes/abc/tokens" splits into inboxes, abc, tokens.
    const QStringList parts = path.mid(1).split(u'/');
    const QByteArray method = methodName(request.method());
    const QByteArray body = request.body();
    const auto fail = [](int status, const QString& code, const QString& why) {
        return Outcome{status, errorBody(code), code + QStringLiteral(": ") + why};
    };
    const auto ok = [](int status, QByteArray answer = {}) { return Outcome{status, std::move(answer), "ok"}; };
    const auto badSignature = [&](const QString& why) { return fail(401, "bad_signature", why); };
    const auto json = [](const QJsonValue& value) {
        return value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                               : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    };

    // Anonymous feedback: it needs a configured inbox that exists and a 32-byte sender key, but no
    // signature. The package is stored with an empty token hash.
    if (parts == QStringList{"feedback"} && method == "POST") {
        if (!m_feedbackInbox || !m_inboxes.contains(*m_feedbackInbox))
            return fail(503, "feedback_off", "no feedback inbox");
        if (body.size() > maxPackageBytes)
            return fail(413, "too_big", QString::number(body.size()));
        const std::optional<QByteArray> sender = decode64(request.value("X-Tolvan-Sender"));
        if (!sender || sender->size() != 32)
            return fail(400, "bad_request", "no sender key");
        Inbox& inbox = m_inboxes[*m_feedbackInbox];
        inbox.packages.append(Package{QString::number(m_nextId++), body, now(), QString()});
        return ok(201);
    }
    // Short links are read without any signature, token or key.
    if (parts.size() == 2 && parts[0] == u"links" && method == "GET") {
        if (!m_links.contains(parts[1]))
            return fail(404, "not_found", "no link " + parts[1]);
        return ok(200, json(QJsonObject{{"blob", QString::fromLatin1(m_links.value(parts[1]))}}));
    }
    if (parts.isEmpty() || parts[0] != u"inboxes")
        return fail(404, "not_found", "no route");

    // Registering an inbox: signed by the key it brings.
    if (parts.size() == 1 && method == "POST") {
        const std::optional<QJsonObject> object = objectOf(body);
        if (!object || !isBase64urlText(object->value("inbox"), 22) || !isBase64urlText(object->value("signKey"), 43))
            return fail(400, "bad_request", "inbox registration");
        const QString id = object->value("inbox").toString();
        const QByteArray key = *decode64(object->value("signKey").toString().toLatin1());
        if (const auto fault = signatureFault(request, key, refuse))
            return badSignature(*fault);
        // The first key to register an id holds it; the same key may register again. m_inboxes[id]
        // creates the inbox when the id is new.
        if (m_inboxes.contains(id) && !m_inboxes[id].signKey.isEmpty() && m_inboxes[id].signKey != key)
            return badSignature("inbox held by another key");
        m_inboxes[id].signKey = key;
        return ok(200);
    }
    if (parts.size() < 3)
        return fail(404, "not_found", "no route");
    const QString id = parts[1];
    const QString kind = parts[2];
    // An inbox that exists but has no key yet counts as missing.
    if (!m_inboxes.contains(id) || m_inboxes[id].signKey.isEmpty())
        return fail(404, "no_inbox", id);
    Inbox& inbox = m_inboxes[id];

    // The inbox's own requests, signed with the key it was registered with.
    const auto own = [&]() -> std::optional<Outcome> {
        if (const auto fault = signatureFault(request, inbox.signKey, refuse))
            return badSignature(*fault);
        return std::nullopt;
    };
    // A reviewer's: the token must be the inbox's and live, the sender the
    // one it is bound to (or the first), the signature the sender's.
    QString reviewerHash;
    // reviewerHash is the base64url SHA-256 of the raw token, the same 43-character form the
    // tokens route stores. On first use the token is bound to the sender's fingerprint; after that
    // expiry is no longer checked and only that sender passes.
    const auto reviewer = [&](bool isSigned) -> std::optional<Outcome> {
        const std::optional<QByteArray> token = decode64(request.value("X-Tolvan-Token"));
        const std::optional<QByteArray> sender = decode64(request.value("X-Tolvan-Sender"));
        if (!token || !sender || sender->size() != 32)
            return fail(400, "bad_request", "token or sender missing");
        reviewerHash = encode64(sha256(*token));
        if (!inbox.tokens.contains(reviewerHash))
            return fail(403, "bad_token", "unknown token");
        Token& known = inbox.tokens[reviewerHash];
        // An expiry equal to now already counts as expired.
        if (!known.boundTo && known.expiresAt <= now())
            return fail(403, "bad_token", "expired");
        if (isSigned)
            if (const auto fault = signatureFault(request, *sender, refuse))
                return badSignature(*fault);
        const QString print = fingerprint(*sender);
        if (known.boundTo && *known.boundTo != print)
            return fail(403, "wrong_sender", "bound to " + *known.boundTo);
        known.boundTo = print;
        return std::nullopt;
    };

    if (kind == u"tokens" && parts.size() == 3 && method == "POST") {
        if (const auto refused = own())
            return *refused;
        const std::optional<QJsonObject> object = objectOf(body);
        // expiresAt must be a JSON number; boundTo, when given, must be a 14-character
        // fingerprint.
        if (!object || !isBase64urlText(object->value("tokenHash"), 43) || !object->value("expiresAt").isDouble()
            || (object->contains("boundTo") && !isBase64urlText(object->value("boundTo"), 14)))
            return fail(400, "bad_request", "token registration");
        const QString hash = object->value("tokenHash").toString();
        // Registering a hash that already exists gives 409 and leaves the first token as it was.
        if (inbox.tokens.contains(hash))
            return fail(409, "token_exists", hash);
        Token token{object->value("expiresAt").toInteger(), std::nullopt};
        if (object->contains("boundTo"))
            token.boundTo = object->value("boundTo").toString();
        inbox.tokens.insert(hash, token);
        return ok(201);
    }
    if (kind == u"tokens" && parts.size() == 4 && method == "DELETE") {
        if (const auto refused = own())
            return *refused;
        // parts[3] is the token hash, not the raw token.
        if (!inbox.tokens.remove(parts[3]))
            return fail(404, "no_token", parts[3]);
        // A withdrawn token's short links go with it.
        for (auto link = m_linkTokens.begin(); link != m_linkTokens.end();) {
            if (link.value() == parts[3]) {
                m_links.remove(link.key());
                // erase returns the next iterator, so the loop advances only when nothing was
                // removed.
                link = m_linkTokens.erase(link);
            } else {
                ++link;
            }
        }
        return ok(200);
    }
    if (kind == u"packages" && parts.size() == 3 && method == "GET") {
        if (const auto refused = own())
            return *refused;
        QJsonArray list;
        // Lists only metadata; the bytes themselves are fetched one package at a time.
        for (const Package& package : inbox.packages)
            list.append(QJsonObject{{"id", package.id},
                                    {"bytes", qint64(package.bytes.size())},
                                    {"receivedAt", package.receivedAt},
                                    {"tokenHash", package.tokenHash}});
        return ok(200, json(list));
    }
    if (kind == u"packages" && parts.size() == 3 && method == "POST") {
        // Unsigned: posting needs only a live token and a sender key, which also binds the token
        // on first use.
        if (const auto refused = reviewer(false))
            return *refused;
        if (body.size() > maxPackageBytes)
            return fail(413, "too_big", QString::number(body.size()));
        // Day buckets count whole days of the test clock, so now = 90000 falls on day 1.
        const qint64 day = now() / 86'400;
        if (m_postsPerDay.value({reviewerHash, day}) >= m_dailyLimit)
            return fail(429, "too_many", "daily limit");
        if (inbox.packages.size() >= m_inboxLimit)
            return fail(507, "inbox_full", "inbox limit");
        // Counted only after every limit has passed, so refused posts do not use up the day's
        // quota.
        ++m_postsPerDay[{reviewerHash, day}];
        inbox.packages.append(Package{QString::number(m_nextId++), body, now(), reviewerHash});
        return ok(201);
    }
    // Both methods use the inbox's own signature; GET returns the bytes as stored, DELETE removes
    // the package.
    if (kind == u"packages" && parts.size() == 4 && (method == "GET" || method == "DELETE")) {
        if (const auto refused = own())
            return *refused;
        for (qsizetype i = 0; i < inbox.packages.size(); ++i) {
            if (inbox.packages[i].id != parts[3])
                continue;
            if (method == "GET")
                return ok(200, inbox.packages[i].bytes);
            inbox.packages.removeAt(i);
            return ok(200);
        }
        return fail(404, "not_found", "no package " + parts[3]);
    }
    if (kind == u"replies" && parts.size() == 3 && method == "POST") {
        if (const auto refused = own())
            return *refused;
        const std::optional<QJsonObject> object = objectOf(body);
        // "to" names a token by its hash; the reply body must be base64url of any length.
        if (!object || !isBase64urlText(object->value("to"), 43) || !isBase64urlText(object->value("body"), -1))
            return fail(400, "bad_request", "reply");
        const QString to = object->value("to").toString();
        if (!inbox.tokens.contains(to))
            return fail(404, "no_token", to);
        m_replies.append(Reply{QString::number(m_nextId++), to, object->value("body").toString().toLatin1()});
        return ok(201);
    }
    if (kind == u"replies" && parts.size() == 3 && method == "GET") {
        // Signed by the sender, so only the token's bound sender can read or delete its replies.
        if (const auto refused = reviewer(true))
            return *refused;
        QJsonArray list;
        for (const Reply& reply : std::as_const(m_replies))
            if (reply.to == reviewerHash)
                list.append(QJsonObject{{"id", reply.id}, {"body", QString::fromLatin1(reply.body)}});
        return ok(200, json(list));
    }
    if (kind == u"replies" && parts.size() == 4 && method == "DELETE") {
        if (const auto refused = reviewer(true))
            return *refused;
        // A reply is deleted only when its id matches and it was sent to the caller's token;
        // otherwise 404.
        for (qsizetype i = 0; i < m_replies.size(); ++i)
            if (m_replies[i].id == parts[3] && m_replies[i].to == reviewerHash) {
                m_replies.removeAt(i);
                return ok(200);
            }
        return fail(404, "not_found", "no reply " + parts[3]);
    }
    if (kind == u"links" && parts.size() == 3 && method == "POST") {
        if (const auto refused = own())
            return *refused;
        const std::optional<QJsonObject> object = objectOf(body);
        if (!object || !isBase64urlText(object->value("to"), 43) || !isBase64urlText(object->value("blob"), -1))
            return fail(400, "bad_request", "link");
        if (!inbox.tokens.contains(object->value("to").toString()))
            return fail(404, "no_token", object->value("to").toString());
        // Six bytes of SHA-256 over the next id and the inbox id give an 8-character link id.
        // m_nextId is shared with packages and replies, so each call hashes a different number.
        const QString linkId = encode64(sha256(QByteArray::number(m_nextId++) + id.toLatin1()).left(6));
        m_links.insert(linkId, object->value("blob").toString().toLatin1());
        // Recorded so that withdrawing the token also removes this link.
        m_linkTokens.insert(linkId, object->value("to").toString());
        return ok(201, json(QJsonObject{{"id", linkId}}));
    }
    return fail(404, "not_found", "no route");
}

} // namespace tolvan::test
