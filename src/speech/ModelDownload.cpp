#include "speech/ModelDownload.h"

#include "platform/XdgPaths.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QStorageInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace tolvan {
namespace {

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool syncFolder(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

// Failures in reaching the server at all, before any answer: the user's
// network or name service, not the download.
bool unreachable(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::UnknownNetworkError:
        return true;
    default:
        return false;
    }
}

} // namespace

ModelDownload::ModelDownload(SpeechModel model, QNetworkAccessManager& network, Progress progress, int stallMs,
                             QObject* parent)
    : QObject(parent), m_model(std::move(model)), m_network(network), m_progress(std::move(progress)),
      m_stallMs(stallMs)
{
    m_promise.start();
}

ModelDownload::~ModelDownload()
{
    m_dying = true;
    if (!m_done)
        fail(SpeechEngineError::Kind::network, QStringLiteral("abandoned"));
}

void ModelDownload::start()
{
    if (!m_model.isSound())
        return fail(SpeechEngineError::Kind::badModel, QStringLiteral("unusable model description"));
    if (const std::error_code made = XdgPaths::makePrivateDir(m_model.folder()))
        return fail(SpeechEngineError::Kind::disk, QString::fromStdString(made.message()));
    QFile::remove(m_model.partPath());
    // A disk without room for the whole model fails now, not after hundreds
    // of megabytes.
    if (const qint64 room = freeBytes(); room >= 0 && room < needed())
        return fail(SpeechEngineError::Kind::diskFull, QStringLiteral("%1 bytes free, %2 needed").arg(room).arg(needed()));
    m_part.setFileName(m_model.partPath());
    if (!m_part.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::NewOnly))
        return fail(SpeechEngineError::Kind::disk, m_part.errorString());
    m_part.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    QNetworkRequest request(m_model.url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    request.setTransferTimeout(m_stallMs);
    m_reply = m_network.get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, &ModelDownload::receive);
    connect(m_reply, &QNetworkReply::finished, this, &ModelDownload::finish);
}

void ModelDownload::receive()
{
    if (m_done || !m_reply)
        return;
    // Bodies of anything but the final success (an error page) are not the model.
    if (m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) {
        m_reply->readAll();
        return;
    }
    const QByteArray data = m_reply->readAll();
    m_received += data.size();
    if (m_model.size && m_received > *m_model.size)
        return fail(SpeechEngineError::Kind::incomplete, QStringLiteral("more bytes than the model has"));
    if (m_part.write(data) != data.size()) {
        const int error = errno;
        return failWriting(m_part.errorString(), error);
    }
    m_hash.addData(data);
    if (m_progress) {
        qint64 total = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (total <= 0)
            total = m_model.size.value_or(m_model.approximateSize);
        if (total > 0)
            m_progress(std::min(1.0, double(m_received) / double(total)));
    }
}

void ModelDownload::finish()
{
    if (m_done || !m_reply)
        return;
    receive();
    if (m_done)
        return;
    // The status of the last answer, after any redirects.
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 0 && status != 200)
        return fail(SpeechEngineError::Kind::httpStatus, QStringLiteral("HTTP %1").arg(status));
    if (m_reply->error() != QNetworkReply::NoError || status == 0) {
        const bool stalled = m_reply->error() == QNetworkReply::OperationCanceledError;
        const bool reached = status != 0 || m_received > 0;
        return fail(!reached && unreachable(m_reply->error()) ? SpeechEngineError::Kind::unreachable
                                                               : SpeechEngineError::Kind::network,
                    stalled ? QStringLiteral("stalled") : m_reply->errorString());
    }
    const QVariant announced = m_reply->header(QNetworkRequest::ContentLengthHeader);
    if ((announced.isValid() && announced.toLongLong() != m_received) || (m_model.size && *m_model.size != m_received))
        return fail(SpeechEngineError::Kind::incomplete, QStringLiteral("%1 bytes received").arg(m_received));
    if (m_hash.result().toHex() != m_model.sha1)
        return fail(SpeechEngineError::Kind::hashMismatch, QString::fromLatin1(m_hash.result().toHex()));
    if (const auto committed = commit(); !committed)
        return failWriting(committed.error(), 0);
    m_done = true;
    if (m_progress)
        m_progress(1.0);
    m_promise.addResult(Result{});
    m_promise.finish();
    m_reply->deleteLater();
    deleteLater();
}

// Puts the checked bytes in place: the part on disk, the record of what was
// checked, then the model under its name, then the folder.
std::expected<void, QString> ModelDownload::commit()
{
    if (!m_part.flush() || ::fsync(m_part.handle()) != 0)
        return std::unexpected(m_part.errorString() + QLatin1Char(' ') + errnoText(errno));
    m_part.close();

    QSaveFile verified(m_model.verifiedPath());
    verified.open(QIODevice::WriteOnly);
    verified.write(m_model.sha1 + ' ' + QByteArray::number(m_received) + '\n');
    if (!verified.commit())
        return std::unexpected(verified.errorString());
    if (::rename(QFile::encodeName(m_model.partPath()).constData(), QFile::encodeName(m_model.filePath()).constData())
        != 0)
        return std::unexpected(errnoText(errno));
    if (!syncFolder(m_model.folder()))
        return std::unexpected(errnoText(errno));
    return {};
}

qint64 ModelDownload::freeBytes() const
{
    const QStorageInfo disk(m_model.folder());
    return disk.isValid() && disk.isReady() ? disk.bytesAvailable() : -1;
}

qint64 ModelDownload::needed() const
{
    return m_model.size.value_or(m_model.approximateSize);
}

void ModelDownload::failWriting(const QString& detail, int error)
{
    // What is still to come no longer fits: the disk filled up meanwhile.
    const qint64 room = freeBytes();
    const bool full = error == ENOSPC || error == EDQUOT || (room >= 0 && room < needed() - m_received);
    fail(full ? SpeechEngineError::Kind::diskFull : SpeechEngineError::Kind::disk, detail);
}

void ModelDownload::fail(SpeechEngineError::Kind kind, const QString& detail)
{
    if (m_done)
        return;
    m_done = true;
    if (m_reply) {
        disconnect(m_reply, nullptr, this, nullptr);
        m_reply->abort();
        m_reply->deleteLater();
    }
    cleanUp();
    m_promise.addResult(Result(std::unexpected(SpeechEngineError{kind, detail})));
    m_promise.finish();
    if (!m_dying)
        deleteLater();
}

void ModelDownload::cleanUp()
{
    if (m_part.isOpen())
        m_part.close();
    QFile::remove(m_model.partPath());
}

} // namespace tolvan
