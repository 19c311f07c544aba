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
// A stored time further ahead of the clock than this came from a clock that
// was wrong then or is wrong now. It is not followed: waiting for it would
// refuse every request until the clock caught up, as no service takes a
// time that far off.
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
        if (const std::optional<qint64> stored = storedTime(); stored && *stored <= now + maxStoredLead)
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

bool isCodeCharacter(QChar c)
{
    switch (c.category()) {
    case QChar::Other_Control:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph: return false;
    default: return true;
    }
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

// Whether a finished reply holds the service's whole answer: Qt reports
// 4xx and 5xx answers as reply errors with the status set, and anything that
// kept the answer from arriving whole (refused, reset, cut short, timed out,
// cancelled) as a network error.
bool isWholeAnswer(const QNetworkReply& reply, qint64 received)
{
    if (!reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        return false;
    const int error = reply.error();
    const bool answerError = error == QNetworkReply::NoError || (error >= 201 && error <= 299)
                             || error == QNetworkReply::ProtocolUnknownError
                             || error == QNetworkReply::ProtocolInvalidOperationError
                             || error == QNetworkReply::ProxyAuthenticationRequiredError
                             || (error >= 401 && error <= 499);
    if (!answerError)
        return false;
    // A cut body arrives as an error, but a closed connection after fewer
    // bytes than announced is not trusted either. A compressed answer is
    // announced by its compressed length, so only a plain one is compared.
    const QByteArray encoding = reply.rawHeader("Content-Encoding").trimmed().toLower();
    if (!encoding.isEmpty() && encoding != "identity")
        return true;
    const QVariant length = reply.header(QNetworkRequest::ContentLengthHeader);
    return !length.isValid() || length.toLongLong() == received;
}

struct Transfer {
    QByteArray body;
    bool tooBig = false;
    bool done = false;
};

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
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, transfer, done = std::move(done)] {
        if (transfer->done)
            return;
        transfer->done = true;
        reply->deleteLater();
        if (!transfer->tooBig && reply->isOpen()) {
            transfer->body += reply->readAll();
            transfer->tooBig = transfer->body.size() > maxAnswerBytes;
        }
        if (transfer->tooBig) {
            done(std::unexpected(Error::of(Failure::tooBig())));
            return;
        }
        if (!isWholeAnswer(*reply, transfer->body.size())) {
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
