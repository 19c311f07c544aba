#include "platform/PortalFolderChooser.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QDBusReply>
#include <QFile>
#include <QObject>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

namespace tolvan {
namespace {

const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
const QString desktopPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString fileChooser = QStringLiteral("org.freedesktop.portal.FileChooser");
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
// Choosing folders came with the chooser's third version.
constexpr uint folderVersion = 3;

using Answer = PortalFolderChooser::Answer;

// One request to the portal, from the version check to the user's answer;
// deletes itself once it has answered.
class PortalRequest : public QObject {
    Q_OBJECT

public:
    PortalRequest(QDBusConnection bus, PortalFolderChooser::Request request, std::function<void(Answer)> done)
        : m_bus(std::move(bus)), m_request(std::move(request)), m_done(std::move(done))
    {
    }

    void start()
    {
        if (!m_bus.isConnected())
            return finish(unavailable(QStringLiteral("no session bus")));
        if (!portalKnown())
            return finish(unavailable(QStringLiteral("no portal on the session bus")));
        QDBusMessage get = QDBusMessage::createMethodCall(service, desktopPath,
                                                          QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
        get << fileChooser << QStringLiteral("version");
        // Starting the portal on demand takes a moment; the event loop runs meanwhile.
        watch(m_bus.asyncCall(get), [this](QDBusPendingCallWatcher& call) {
            const QDBusPendingReply<QDBusVariant> version = call;
            if (version.isError())
                return finish(unavailable(QStringLiteral("no folder chooser: ") + version.error().message()));
            if (const uint v = version.value().variant().toUInt(); v < folderVersion)
                return finish(unavailable(QStringLiteral("folder chooser version %1 chooses no folders").arg(v)));
            open();
        });
    }

public slots:
    void response(uint code, const QVariantMap& results)
    {
        // 0: chosen, 1: cancelled by the user, 2: ended some other way.
        if (code == 1)
            return finish({Answer::Outcome::cancelled, {}, {}});
        const QStringList uris = results.value(QStringLiteral("uris")).toStringList();
        const QString folder = uris.isEmpty() ? QString() : QUrl(uris.first()).toLocalFile();
        if (code == 0 && !folder.isEmpty())
            return finish({Answer::Outcome::chosen, folder, {}});
        if (code == 0)
            return finish({Answer::Outcome::cancelled, {}, {}});
        finish(unavailable(QStringLiteral("the chooser ended with answer %1").arg(code)));
    }

private:
    static Answer unavailable(QString why) { return {Answer::Outcome::unavailable, {}, std::move(why)}; }

    bool portalKnown() const
    {
        QDBusConnectionInterface* names = m_bus.interface();
        if (!names)
            return false;
        if (names->isServiceRegistered(service))
            return true;
        const QDBusReply<QStringList> startable = names->call(QStringLiteral("ListActivatableNames"));
        return startable.isValid() && startable.value().contains(service);
    }

    void open()
    {
        // The portal answers on a request object named by our connection and
        // a token of ours; listening before the call misses no answer.
        QString sender = m_bus.baseService();
        sender.remove(0, 1).replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString token = QStringLiteral("tolvan%1").arg(QRandomGenerator::global()->generate());
        listen(QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token));

        QVariantMap options;
        options.insert(QStringLiteral("handle_token"), token);
        options.insert(QStringLiteral("modal"), true);
        options.insert(QStringLiteral("directory"), true);
        if (!m_request.acceptLabel.isEmpty())
            options.insert(QStringLiteral("accept_label"), m_request.acceptLabel);
        if (!m_request.startIn.isEmpty())
            options.insert(QStringLiteral("current_folder"), QFile::encodeName(m_request.startIn) + '\0');
        QDBusMessage call = QDBusMessage::createMethodCall(service, desktopPath, fileChooser, QStringLiteral("OpenFile"));
        call << QString() << m_request.title << options;
        watch(m_bus.asyncCall(call, 60 * 60 * 1000), [this](QDBusPendingCallWatcher& reply) {
            const QDBusPendingReply<QDBusObjectPath> handle = reply;
            if (handle.isError())
                return finish(unavailable(QStringLiteral("request refused: ") + handle.error().message()));
            // Older portals name the request object themselves.
            if (handle.value().path() != m_listening)
                listen(handle.value().path());
        });
    }

    void listen(const QString& path)
    {
        if (!m_listening.isEmpty())
            m_bus.disconnect(service, m_listening, requestInterface, QStringLiteral("Response"), this,
                             SLOT(response(uint, QVariantMap)));
        m_listening = path;
        m_bus.connect(service, path, requestInterface, QStringLiteral("Response"), this,
                      SLOT(response(uint, QVariantMap)));
    }

    void watch(const QDBusPendingCall& call, std::function<void(QDBusPendingCallWatcher&)> then)
    {
        auto* watcher = new QDBusPendingCallWatcher(call, this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, then = std::move(then)] {
            watcher->deleteLater();
            then(*watcher);
        });
    }

    void finish(Answer answer)
    {
        if (!m_done)
            return;
        if (!m_listening.isEmpty())
            m_bus.disconnect(service, m_listening, requestInterface, QStringLiteral("Response"), this,
                             SLOT(response(uint, QVariantMap)));
        const std::function<void(Answer)> done = std::exchange(m_done, nullptr);
        deleteLater();
        done(std::move(answer));
    }

    QDBusConnection m_bus;
    PortalFolderChooser::Request m_request;
    std::function<void(Answer)> m_done;
    QString m_listening;
};

} // namespace

void PortalFolderChooser::chooseFolder(const Request& request, std::function<void(Answer)> done, QDBusConnection bus)
{
    auto* pending = new PortalRequest(std::move(bus), request, std::move(done));
    // Answered from the event loop even when there is no portal to ask.
    QTimer::singleShot(0, pending, &PortalRequest::start);
}

} // namespace tolvan

#include "PortalFolderChooser.moc"
