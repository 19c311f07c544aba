#pragma once

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

namespace tolvan::test {

// A notification server of the test's own: it says it can do what it is
// given and keeps the summaries and bodies it is sent. A test file that uses
// it includes "moc_RecordingServer.cpp" once.
class RecordingServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    explicit RecordingServer(QStringList capabilities) : m_capabilities(std::move(capabilities)) {}

    // Serves on a connection of its own to the bus at `address`, named
    // `connection` (QDBusConnection::disconnectFromBus ends it), and takes the
    // name from whoever has it, letting the next server take it in turn.
    bool serve(const QString& address, const QString& connection)
    {
        QDBusConnection bus = QDBusConnection::connectToBus(address, connection);
        if (!bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                QDBusConnection::ExportAllSlots))
            return false;
        const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> owned =
            bus.interface()->registerService(QStringLiteral("org.freedesktop.Notifications"),
                                             QDBusConnectionInterface::ReplaceExistingService,
                                             QDBusConnectionInterface::AllowReplacement);
        return owned.isValid() && owned.value() == QDBusConnectionInterface::ServiceRegistered;
    }

    QStringList summaries;
    QStringList bodies;

public slots:
    QStringList GetCapabilities() { return m_capabilities; }
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion)
    {
        vendor = QStringLiteral("tests");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("recorder");
    }
    uint Notify(const QString& /*app*/, uint /*replaces*/, const QString& /*icon*/, const QString& summary,
                const QString& body, const QStringList& /*actions*/, const QVariantMap& /*hints*/, int /*timeout*/)
    {
        summaries.append(summary);
        bodies.append(body);
        return uint(bodies.size());
    }
    void CloseNotification(uint /*id*/) {}

private:
    QStringList m_capabilities;
};

} // namespace tolvan::test
