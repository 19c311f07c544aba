#include "mailbox/MailboxRequest.h"

#include "core/Clock.h"
#include "core/Http.h"
#include "core/Log.h"
#include "core/SupportFiles.h"
#include "exchange/Crypto.h"
#include "foundation/Encodings.h"
#include "foundation/JsonNode.h"
#include "mailbox/Mailbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <memory>

namespace tolvan::Mailbox {
namespace {

qint64 s_lastTime = 0;
// Whether this run has taken up the time the last run stored.
bool s_storedTaken = false;

// The service takes each signing time once per key, and it remembers the
// times of a run that has ended: a copy started again within the second
// its last run signed in would sign with a time already taken. So the last
// time is kept in the support folder and the next run goes on above it.
const QString storedTimePath = QStringLiteral("Mailbox/last-signing-time");
// The service takes a signing time at most this far from its clock. A
// stored time is followed only while the time after it still lies within
// that: one further ahead came from a clock that was wrong then or is wrong
// now, and following it would refuse every request until the clock caught
// up.
constexpr qint64 maxStoredLead = 300;
constexpr qint64 maxStoredBytes = 32;

QString storedTimeFile()
{
    const auto& chosen = config().supportFile;
    return chosen ? chosen(storedTimePath) : supportFile(storedTimePath);
}

std::optional<qint64> storedTime()
{
    QFile file(storedTimeFile());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool ok = false;
    const qint64 time = file.read(maxStoredBytes).trimmed().toLongLong(&ok);
    return ok && time > 0 ? std::optional(time) : std::nullopt;
}

// Written in place, without a flush to the disk: a request costs no disk
// wait, and a file lost or cut short by a crash only means the next run
// starts from its clock, as it would without the file.
void storeTime(qint64 time)
{
    static bool failureLogged = false;
    const QString path = storedTimeFile();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        QDir().mkpath(QFileInfo(path).path());
    if ((file.isOpen() || file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        && file.write(QByteArray::number(time)) > 0)
        return;
    // Once a run: every signed request would say it again.
    if (!failureLogged) {
        failureLogged = true;
        Log::write(Log::Level::error, Log::Category::output,
                   QStringLiteral("mailbox: the last signing time was not kept: ") + file.errorString());
    }
}

// The signing time of a request signed now, above every time this computer
// signed with before, in this run or the last, and kept for the next run.
qint64 takeSigningTime(qint64 now)
{
    if (!s_storedTaken) {
        s_storedTaken = true;
        if (const std::optional<qint64> stored = storedTime(); stored && *stored + 1 <= now + maxStoredLead)
            s_lastTime = std::max(s_lastTime, *stored);
    }
    const qint64 time = nextSigningTime(now);
    storeTime(time);
    return time;
}

// A refusal's body is a small object; a hostile one must not make the
// reader build a large tree.
constexpr qsizetype maxErrorNodes = 1024;
// How far the network thread may read ahead of the main thread.
constexpr qint64 readAhead = 1 << 20;

// A code is a short word of URL-safe ASCII: it goes into a sentence, a log
// line and the invite store's "refused", where markup, a direction mark or a
// look-alike letter must not pose as something else.
bool isCodeCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'-'
        || u == u'_' || u == u'.' || u == u'~';
}

// The request's URL: the base address's text without slashes at its ends,
// then the path. Empty when it is not an absolute URL with a host.
QUrl requestUrl(const QString& path)
{
    if (!isAvailable())
        return {};
    QString base = config().baseUrl.toString();
    while (base.startsWith(u'/'))
        base.remove(0, 1);
    while (base.endsWith(u'/'))
        base.chop(1);
    const QUrl url(base + path, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return {};
    return url;
}

// Why a finished reply does not hold the service's whole answer; none when
// it does, an empty text when no answer came at all (refused, no route, no
// name: the plain "offline" of a computer without network, not logged).
//
// Qt reports 4xx and 5xx answers as reply errors with the status set, and
// anything that kept the answer from arriving whole (reset, cut short, timed
// out, cancelled) as a network error. A 2xx answer is whole only without
// any error: a content error there (Qt's 299) is a body that did not decode.
std::optional<QString> notWhole(const QNetworkReply& reply, qint64 received)
{
    const QVariant statusValue = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!statusValue.isValid())
        return QString();
    // The request asked for the body as it is: an encoded one is not what
    // was asked for, and its length says nothing of what it would unpack to.
    const QByteArray encoding = reply.rawHeader("Content-Encoding").trimmed().toLower();
    if (!encoding.isEmpty() && encoding != "identity")
        return QStringLiteral("it came with Content-Encoding \"%1\", which was not asked for")
            .arg(QString::fromLatin1(encoding.left(32)));
    const int status = statusValue.toInt();
    const int error = reply.error();
    const bool answerError = error == QNetworkReply::NoError
                             || (status >= 300
                                 && ((error >= 201 && error <= 299) || error == QNetworkReply::ProtocolUnknownError
                                     || error == QNetworkReply::ProtocolInvalidOperationError
                                     || error == QNetworkReply::ProxyAuthenticationRequiredError
                                     || (error >= 401 && error <= 499)));
    if (!answerError)
        return QStringLiteral("it broke off after %1 bytes (network error %2)").arg(received).arg(error);
    // A cut body arrives as an error, but a closed connection after fewer
    // bytes than announced is not trusted either.
    const QVariant length = reply.header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() != received)
        return QStringLiteral("it ended after %1 of the %2 bytes announced").arg(received).arg(length.toLongLong());
    return std::nullopt;
}

struct Transfer {
    QByteArray body;
    bool tooBig = false;
    bool pastDeadline = false;
    bool done = false;
};

// Says why an answer that came was not taken. The request's path names the
// inbox and the item; signatures and tokens travel in headers, not here.
void logDropped(const QByteArray& method, const QUrl& url, const QString& why)
{
    Log::write(Log::Level::error, Log::Category::output,
               QStringLiteral("mailbox: the answer to %1 %2 was not taken: %3")
                   .arg(QString::fromLatin1(method), url.path(QUrl::FullyEncoded), why));
}

} // namespace

QByteArray signingText(QByteArrayView method, QByteArrayView pathAndQuery, qint64 time, QByteArrayView body)
{
    QByteArray text = "tolvan-inbox-v1\n";
    text += method;
    text += '\n';
    text += pathAndQuery;
    text += '\n';
    text += QByteArray::number(time);
    text += '\n';
    text += Crypto::sha256(body).toHex();
    return text;
}

qint64 nextSigningTime(qint64 now)
{
    s_lastTime = std::max(now, s_lastTime + 1);
    return s_lastTime;
}

qint64 lastSigningTime()
{
    return s_lastTime;
}

void restartSigningTimes()
{
    s_lastTime = 0;
    s_storedTaken = false;
}

std::optional<QString> errorCode(QByteArrayView body)
{
    const std::optional<JsonNode> json = JsonNode::parse(body, JsonNode::Limits{maxErrorNodes});
    if (!json || json->type != JsonNode::Type::object)
        return std::nullopt;
    for (const auto& [key, value] : json->members)
        if (value.type != JsonNode::Type::string)
            return std::nullopt;
    const JsonNode* error = json->member(QLatin1StringView("error"));
    if (!error)
        return std::nullopt;
    // A code goes into a sentence and a log line: a long one, or one that
    // could start a line of its own, is not taken.
    const QString& code = error->string;
    if (code.size() > maxCodeLength || !std::all_of(code.begin(), code.end(), isCodeCharacter))
        return std::nullopt;
    return code;
}

void send(const Outgoing& outgoing, std::function<void(Answer)> done)
{
    const QUrl url = requestUrl(outgoing.path);
    if (url.isEmpty()) {
        done(std::unexpected(Error::of(Failure::offline())));
        return;
    }
    QNetworkRequest request(url);
    request.setTransferTimeout(int(config().timeout.count()));
    // Qt would ask for gzip and unpack it unasked, and a body that fails to
    // unpack, or unpacks past any limit, would end as an answer of its own.
    // Packages are sealed and do not shrink; JSON answers are small.
    request.setRawHeader("Accept-Encoding", "identity");
    if (outgoing.body)
        request.setRawHeader("Content-Type", outgoing.contentType);
    for (const auto& [name, value] : outgoing.headers)
        request.setRawHeader(name, value);
    if (outgoing.sign) {
        const qint64 time = takeSigningTime(clock().now().toSecsSinceEpoch());
        QByteArray path = url.path(QUrl::FullyDecoded).toUtf8();
        if (url.hasQuery())
            path += '?' + url.query().toUtf8();
        const std::optional<QByteArray> signature =
            outgoing.sign->sign(signingText(outgoing.method, path, time, outgoing.body.value_or(QByteArray())));
        if (!signature) {
            done(std::unexpected(Error::of(Error::Kind::signing)));
            return;
        }
        request.setRawHeader("X-Tolvan-Time", QByteArray::number(time));
        request.setRawHeader("X-Tolvan-Signature", base64url(*signature).toLatin1());
    }

    QNetworkAccessManager& session = Http::session();
    QNetworkReply* reply = nullptr;
    if (outgoing.method == "GET" && !outgoing.body)
        reply = session.get(request);
    else if (outgoing.method == "DELETE" && !outgoing.body)
        reply = session.deleteResource(request);
    else if (outgoing.method == "POST")
        reply = session.post(request, outgoing.body.value_or(QByteArray()));
    else
        reply = session.sendCustomRequest(request, outgoing.method, outgoing.body.value_or(QByteArray()));

    // The body is taken as it arrives and counted: an answer announced or
    // grown past the limit is dropped at once rather than held in memory.
    // The network thread reads no further ahead than this buffer, so a
    // service faster than the main thread cannot pile up data behind it.
    reply->setReadBufferSize(readAhead);
    auto transfer = std::make_shared<Transfer>();
    // The wait for data restarts with every byte; a whole answer has a
    // deadline of its own.
    const std::chrono::milliseconds deadline =
        outgoing.carriesPackage ? config().packageDeadline : config().deadline;
    auto* timer = new QTimer(reply);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, reply, [reply, transfer] {
        transfer->pastDeadline = true;
        reply->abort();
    });
    timer->start(deadline);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, transfer] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > maxAnswerBytes) {
            transfer->tooBig = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, transfer] {
        if (transfer->tooBig)
            return;
        transfer->body += reply->readAll();
        if (transfer->body.size() > maxAnswerBytes) {
            transfer->tooBig = true;
            transfer->body.clear();
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, reply,
                     [reply, transfer, timer, deadline, method = outgoing.method, url, done = std::move(done)] {
        if (transfer->done)
            return;
        transfer->done = true;
        timer->stop();
        reply->deleteLater();
        if (!transfer->tooBig && !transfer->pastDeadline && reply->isOpen()) {
            transfer->body += reply->readAll();
            transfer->tooBig = transfer->body.size() > maxAnswerBytes;
        }
        if (transfer->tooBig) {
            done(std::unexpected(Error::of(Failure::tooBig())));
            return;
        }
        if (transfer->pastDeadline) {
            logDropped(method, url,
                       QStringLiteral("no whole answer within %1 s").arg(double(deadline.count()) / 1000.0));
            done(std::unexpected(Error::of(Failure::offline())));
            return;
        }
        if (const std::optional<QString> why = notWhole(*reply, transfer->body.size())) {
            if (!why->isEmpty())
                logDropped(method, url, *why);
            done(std::unexpected(Error::of(Failure::offline())));
            return;
        }
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status >= 200 && status <= 299) {
            done(std::move(transfer->body));
            return;
        }
        const QString code = errorCode(transfer->body).value_or(QStringLiteral("http_%1").arg(status));
        done(std::unexpected(Error::of(Failure{status, code})));
    });
}

bool isPathSegment(const QString& id)
{
    if (id.isEmpty() || id == u"." || id == u"..")
        return false;
    return std::all_of(id.begin(), id.end(), [](QChar c) {
        return (c.unicode() < 128 && c.isLetterOrNumber()) || c == u'-' || c == u'_' || c == u'.' || c == u'~';
    });
}

QFuture<Answer> request(const Outgoing& outgoing)
{
    auto promise = std::make_shared<QPromise<Answer>>();
    promise->start();
    QFuture<Answer> future = promise->future();
    send(outgoing, [promise](Answer answer) {
        promise->addResult(std::move(answer));
        promise->finish();
    });
    return future;
}

} // namespace tolvan::Mailbox
