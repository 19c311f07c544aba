#pragma once

#include "speech/SpeechEngineError.h"
#include "speech/SpeechModel.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QPromise>

#include <expected>
#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

namespace tolvan {

// One download of a speech model: streamed into <file>.part with a running
// SHA-1, then, when every byte matched, <file>.verified is written and the
// part renamed to <file>, each step synced to disk. Any failure (network,
// status, stall, short or long body, wrong hash, a write that fails) leaves
// neither a part nor a model behind.
//
// The repository answers with a redirect to its file store, so this request
// follows up to five redirects that do not lower the security of the
// connection, unlike every other request of the program's HTTP session.
// Lives on the main thread; deletes itself once finished.
class ModelDownload : public QObject {
public:
    using Result = std::expected<void, SpeechEngineError>;
    // Fraction completed in 0…1, on the main thread.
    using Progress = std::function<void(double)>;

    ModelDownload(SpeechModel model, QNetworkAccessManager& network, Progress progress, int stallMs,
                  QObject* parent = nullptr);
    // Abandoning a running download cleans up like a failure.
    ~ModelDownload() override;

    QFuture<Result> future() { return m_promise.future(); }
    void start();

private:
    void receive();
    void finish();
    void fail(SpeechEngineError::Kind kind, const QString& detail);
    // A write that failed, told apart as a full disk or another failure by
    // its errno and the room left.
    void failWriting(const QString& detail, int error);
    // Free bytes on the model's disk, -1 when unknown.
    qint64 freeBytes() const;
    qint64 needed() const;
    std::expected<void, QString> commit();
    void cleanUp();

    SpeechModel m_model;
    QNetworkAccessManager& m_network;
    Progress m_progress;
    int m_stallMs;
    QPointer<QNetworkReply> m_reply;
    QFile m_part;
    QCryptographicHash m_hash{QCryptographicHash::Sha1};
    qint64 m_received = 0;
    bool m_done = false;
    bool m_dying = false;
    QPromise<Result> m_promise;
};

} // namespace tolvan
