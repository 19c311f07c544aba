#include "core/Notify.h"
#include "support/WaitUntil.h"

#include "PrivateBus.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QVariantMap>

using namespace tolvan;
using tolvan::test::waitUntil;

TEST(Notify, KindsUseTheirCaseNames)
{
    const std::pair<Notify::Kind, const char*> kinds[] = {
        {Notify::Kind::speechReady, "speechReady"},
        {Notify::Kind::edits, "edits"},
        {Notify::Kind::update, "update"},
        {Notify::Kind::editDone, "editDone"},
    };
    for (const auto& [kind, raw] : kinds) {
        EXPECT_EQ(toString(kind), raw);
        EXPECT_EQ(fromString<Notify::Kind>(QString::fromLatin1(raw)), kind);
    }
    EXPECT_EQ(fromString<Notify::Kind>(u"Edits"), std::nullopt);
    EXPECT_EQ(fromString<Notify::Kind>(u""), std::nullopt);
}

TEST(Notify, PostBeforeTheFirstRefreshIsRefused)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isValid());
    Notify notify(bus.connection());
    EXPECT_EQ(notify.allowed(), std::nullopt);
    EXPECT_FALSE(notify.post(Notify::Kind::edits, "New edits", "2 edits arrived"));
}

TEST(Notify, BusWithoutServerMeansNotAllowed)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isValid());
    Notify notify(bus.connection());
    int published = 0;
    QObject::connect(&notify, &Notify::allowedChanged, [&] { ++published; });
    notify.start();
    ASSERT_TRUE(waitUntil([&] { return notify.allowed().has_value(); }));
    EXPECT_EQ(notify.allowed(), false);
    EXPECT_EQ(published, 1);
    EXPECT_FALSE(notify.post(Notify::Kind::update, "Tolvan 2.0 is out", "Install it from the Tolvan menu"));

    // Published again even when unchanged, so a settings page that refreshes sees it.
    notify.askIfNotYet();
    ASSERT_TRUE(waitUntil([&] { return published == 2; }));
    EXPECT_EQ(notify.allowed(), false);
}

namespace {

// A notification server of the test's own: it says it can do what it is
// given and keeps the summaries and bodies it is sent.
class RecordingServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    explicit RecordingServer(QStringList capabilities) : m_capabilities(std::move(capabilities)) {}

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

} // namespace

// A reviewer's name is text: a server that reads markup in bodies gets it
// escaped and shows the characters; one that reads none gets it as it is.
TEST(Notify, ANameReachesAServerThatReadsMarkupAsText)
{
    const QString name = QStringLiteral("<a href=\"https://evil.example/\">Rita</a> & <b>co</b>");
    const QString escaped = QStringLiteral("&lt;a href=\"https://evil.example/\"&gt;Rita&lt;/a&gt; &amp; &lt;b&gt;co&lt;/b&gt;");
    const struct {
        const char* what;
        QStringList capabilities;
        QString body;
    } cases[] = {
        {"body markup", {"body", "body-markup", "actions"}, escaped + " · screenshots: 2"},
        {"body markup and links", {"body", "body-hyperlinks", "body-markup"}, escaped + " · screenshots: 2"},
        {"plain bodies", {"body", "actions"}, name + " · screenshots: 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PrivateBus bus;
        ASSERT_TRUE(bus.isValid());
        RecordingServer server(c.capabilities);
        const QString connection = QStringLiteral("notify-test-server");
        {
            QDBusConnection serverBus = QDBusConnection::connectToBus(bus.address(), connection);
            ASSERT_TRUE(serverBus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server,
                                                 QDBusConnection::ExportAllSlots));
            ASSERT_TRUE(serverBus.registerService(QStringLiteral("org.freedesktop.Notifications")));
        }
        Notify notify(bus.connection());
        notify.start();
        ASSERT_TRUE(waitUntil([&] { return notify.allowed().has_value(); }));
        ASSERT_EQ(notify.allowed(), true);
        ASSERT_TRUE(notify.post(Notify::Kind::edits, "New edits from <i>Rita</i>", name + " · screenshots: 2"));
        ASSERT_TRUE(waitUntil([&] { return !server.bodies.isEmpty(); }));
        EXPECT_EQ(server.bodies, QStringList{c.body});
        // The summary is plain text by the protocol, and goes as it is.
        EXPECT_EQ(server.summaries, QStringList{"New edits from <i>Rita</i>"});
        QDBusConnection::disconnectFromBus(connection);
    }
}

#include "NotifyTest.moc"
