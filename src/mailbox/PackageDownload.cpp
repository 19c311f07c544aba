// The maker's package download: the feedback inbox (on the developer's
// computer), then the own inbox, one request after another.
#include "core/Log.h"
#include "core/SupportFiles.h"
#include "exchange/Identity.h"
#include "exchange/InviteStore.h"
#include "foundation/Encodings.h"
#include "foundation/JsonNode.h"
#include "foundation/JsonWriter.h"
#include "foundation/OneRunAtATime.h"
#include "mailbox/Mailbox.h"
#include "mailbox/MailboxRequest.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QPointer>
#include <QPromise>

#include <memory>

namespace tolvan::Mailbox {
namespace {

PackageReceiver* s_receiver = nullptr;

// A listing entry is five values; the service is not trusted, so the
// reader stops well before a listing could fill memory.
constexpr qsizetype maxListNodes = 300'000;
const QString markerPath = QStringLiteral("Inbox/userfeedback-registered");

void log(Log::Level level, const QString& message)
{
    Log::write(level, Log::Category::output, message);
}

QString marker()
{
    const auto& chosen = config().supportFile;
    return chosen ? chosen(markerPath) : supportFile(markerPath);
}

bool isCode(const Error& error, QStringView code)
{
    return error.kind == Error::Kind::failure && error.failure.code == code;
}

// The package ids of a listing: every entry an object with "id" and
// "tokenHash" strings and "bytes" and "receivedAt" integers; absent when any
// entry falls short.
std::optional<QStringList> packageIds(const QByteArray& answer)
{
    const std::optional<JsonNode> list = JsonNode::parse(answer, JsonNode::Limits{maxListNodes});
    if (!list || list->type != JsonNode::Type::array)
        return std::nullopt;
    QStringList ids;
    for (const JsonNode& entry : list->elements) {
        if (entry.type != JsonNode::Type::object)
            return std::nullopt;
        const JsonNode* id = entry.member(QLatin1StringView("id"));
        const JsonNode* hash = entry.member(QLatin1StringView("tokenHash"));
        const JsonNode* bytes = entry.member(QLatin1StringView("bytes"));
        const JsonNode* receivedAt = entry.member(QLatin1StringView("receivedAt"));
        if (!id || id->type != JsonNode::Type::string || !hash || hash->type != JsonNode::Type::string || !bytes
            || !bytes->integer || !receivedAt || !receivedAt->integer)
            return std::nullopt;
        ids.append(id->string);
    }
    return ids;
}

// One run of fetch(). It keeps itself alive through the callbacks of its
// requests and ends by finishing its promise.
class Download : public std::enable_shared_from_this<Download> {
public:
    Download(Identity identity, std::shared_ptr<QPromise<qint64>> promise)
        : m_identity(std::move(identity)), m_promise(std::move(promise))
    {
    }

    void start()
    {
        const Config& settings = config();
        const bool developer = !settings.developerKey.isEmpty() && !settings.feedbackInbox.isEmpty()
                               && base64url(m_identity.sign.publicKey()) == settings.developerKey;
        if (developer)
            feedback();
        else
            own();
    }

private:
    using Drained = std::function<void(std::optional<Error>)>;

    Outgoing signedRequest(QByteArray method, QString path) const
    {
        Outgoing outgoing;
        outgoing.method = std::move(method);
        outgoing.path = std::move(path);
        outgoing.sign = m_identity.sign;
        return outgoing;
    }

    void feedback()
    {
        if (QFileInfo::exists(marker())) {
            drainFeedback();
            return;
        }
        const auto body = JsonWriter::write(QJsonObject{{QStringLiteral("inbox"), config().feedbackInbox},
                                                        {QStringLiteral("signKey"), base64url(m_identity.sign.publicKey())}});
        if (!body) {
            own();
            return;
        }
        Outgoing outgoing = signedRequest("POST", QStringLiteral("/inboxes"));
        outgoing.body = *body;
        auto self = shared_from_this();
        send(outgoing, [self](const Answer& answer) {
            if (!answer) {
                const QString code = answer.error().kind == Error::Kind::failure ? answer.error().failure.code
                                                                                 : QStringLiteral("error");
                log(Log::Level::error, QStringLiteral("mailbox: feedback inbox not registered: ") + code);
                self->own();
                return;
            }
            const QString path = marker();
            QDir().mkpath(QFileInfo(path).path());
            QFile file(path);
            if (file.open(QIODevice::WriteOnly))
                file.close();
            log(Log::Level::info, QStringLiteral("mailbox: feedback inbox registered"));
            self->drainFeedback();
        });
    }

    void drainFeedback()
    {
        auto self = shared_from_this();
        drain(config().feedbackInbox, true, [self](const std::optional<Error>& error) {
            if (error && isCode(*error, u"no_inbox"))
                QFile::remove(marker()); // registered again by the next run
            self->own();
        });
    }

    void own()
    {
        auto self = shared_from_this();
        drain(invites().file().inbox, false, [self](const std::optional<Error>& error) {
            if (error && isCode(*error, u"no_inbox")) {
                invites().forgetRegistrations();
                syncInvites().then(QtFuture::Launch::Sync, [self](const SyncOutcome&) { self->finish(); });
                return;
            }
            self->finish();
        });
    }

    // Lists `inbox` and walks its entries; `done` gets the failure that
    // stopped it, if any. What was received before a failure still counts.
    void drain(const QString& inbox, bool userFeedback, Drained done)
    {
        m_inbox = inbox;
        m_userFeedback = userFeedback;
        m_drained = std::move(done);
        m_ids.clear();
        m_next = 0;
        m_count = 0;
        auto self = shared_from_this();
        send(signedRequest("GET", packagesPath()), [self](const Answer& answer) {
            if (!answer) {
                self->drained(answer.error());
                return;
            }
            std::optional<QStringList> ids = packageIds(*answer);
            if (!ids) {
                self->drained(Error::of(Error::Kind::encoding));
                return;
            }
            self->m_ids = std::move(*ids);
            self->next();
        });
    }

    QString packagesPath() const { return QStringLiteral("/inboxes/") + m_inbox + QStringLiteral("/packages"); }

    void next()
    {
        // An id that would not stay one path segment cannot be named safely;
        // it is left on the service.
        while (m_next < m_ids.size() && !isPathSegment(m_ids[m_next]))
            ++m_next;
        if (m_next >= m_ids.size()) {
            drained(std::nullopt);
            return;
        }
        const QString id = m_ids[m_next++];
        auto self = shared_from_this();
        Outgoing download = signedRequest("GET", packagesPath() + u'/' + id);
        download.carriesPackage = true;
        send(download, [self, id](Answer answer) {
            // A download that failed, was cut short, came encoded, too big
            // or too late never reaches the receiver: judged damaged, it
            // would be deleted. It stays on the service, and the log says so.
            if (!answer) {
                const Error& error = answer.error();
                log(Log::Level::error,
                    QStringLiteral("mailbox: package %1 not downloaded (%2); it stays on the service for the next run")
                        .arg(id, error.kind == Error::Kind::failure ? error.failure.code : error.caseName()));
                self->drained(error);
                return;
            }
            self->hand(id, *answer);
        });
    }

    void hand(const QString& id, const QByteArray& sealed)
    {
        if (!s_receiver) {
            drained(std::nullopt); // nobody keeps packages any more: all stay
            return;
        }
        const Receipt receipt = s_receiver->receive(sealed, m_userFeedback);
        switch (receipt.kind) {
        case Receipt::Kind::newItem: ++m_count; break;
        case Receipt::Kind::noItem: break;
        case Receipt::Kind::refused:
            log(Log::Level::error, QStringLiteral("mailbox: a package was refused: ") + receipt.text);
            break;
        case Receipt::Kind::notKept:
            log(Log::Level::error, QStringLiteral("mailbox: a package could not be kept: ") + receipt.text);
            next();
            return;
        }
        auto self = shared_from_this();
        send(signedRequest("DELETE", packagesPath() + u'/' + id), [self](const Answer&) { self->next(); });
    }

    void drained(const std::optional<Error>& error)
    {
        m_total += m_count;
        // A run stopped by a failure reports no count line, but what it
        // received is counted: the poll announces it.
        if (!error && m_count > 0)
            log(Log::Level::info, QStringLiteral("mailbox: %1 %2 fetched")
                                      .arg(m_count)
                                      .arg(m_userFeedback ? QStringLiteral("feedback message(s)")
                                                          : QStringLiteral("package(s)")));
        // The callback may start the next drain, which replaces it.
        const Drained done = std::move(m_drained);
        done(error);
    }

    void finish()
    {
        m_promise->addResult(m_total);
        m_promise->finish();
    }

    Identity m_identity;
    std::shared_ptr<QPromise<qint64>> m_promise;
    QString m_inbox;
    bool m_userFeedback = false;
    Drained m_drained;
    QStringList m_ids;
    qsizetype m_next = 0;
    qint64 m_count = 0;
    qint64 m_total = 0;
};

} // namespace

void setReceiver(PackageReceiver* receiver)
{
    s_receiver = receiver;
}

namespace {

QFuture<qint64> startDownload()
{
    auto promise = std::make_shared<QPromise<qint64>>();
    promise->start();
    QFuture<qint64> future = promise->future();
    const std::optional<Identity> identity =
        isAvailable() && s_receiver ? Identity::current() : std::nullopt;
    if (!identity) {
        promise->addResult(0);
        promise->finish();
        return future;
    }
    std::make_shared<Download>(*identity, promise)->start();
    return future;
}

} // namespace

QFuture<qint64> fetch()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return startDownload();
    // The runs' watchers live with the application object: a new one (a
    // test's) starts afresh.
    static QPointer<QCoreApplication> owner;
    static std::unique_ptr<OneRunAtATime<qint64>> downloads;
    if (owner != app || !downloads) {
        owner = app;
        downloads = std::make_unique<OneRunAtATime<qint64>>(
            app, startDownload, [](qint64 running, qint64 next) { return running + next; });
    }
    return downloads->call();
}

} // namespace tolvan::Mailbox
