// The folder chooser over a portal of the test's own on a private session
// bus: what the program asks for, and each way the portal can answer.
#include "platform/PortalFolderChooser.h"

#include "core/PrivateBus.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QTimer>
#include <QVariantMap>

#include <optional>

namespace tolvan {
namespace {

using Answer = PortalFolderChooser::Answer;

// A desktop portal's FileChooser: records each request and answers it with
// `code` and `uris` on the request object the caller named, as the real one
// does once the user closes its window.
class FakePortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.FileChooser")
    Q_PROPERTY(uint version READ version)

public:
    uint chooserVersion = 4;
    bool refuse = false;
    uint code = 0;
    QStringList uris;
    QList<QVariantMap> requests;
    QStringList titles;

    uint version() const { return chooserVersion; }

public slots:
    QDBusObjectPath OpenFile(const QString& /*parent*/, const QString& title, const QVariantMap& options)
    {
        requests.append(options);
        titles.append(title);
        if (refuse) {
            sendErrorReply(QDBusError::AccessDenied, QStringLiteral("not today"));
            return {};
        }
        QString sender = message().service();
        sender.remove(0, 1).replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                                 .arg(sender, options.value(QStringLiteral("handle_token")).toString());
        QDBusConnection bus = connection();
        QTimer::singleShot(0, this, [this, bus, path]() mutable {
            QDBusMessage response =
                QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
            response << code << QVariantMap{{QStringLiteral("uris"), uris}};
            bus.send(response);
        });
        return QDBusObjectPath(path);
    }
};

class PortalFolderChooserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!bus.isValid())
            GTEST_SKIP() << "no dbus-daemon";
    }

    // The portal on a connection of its own, as another process would run it.
    void startPortal()
    {
        portalBus.emplace(QDBusConnection::connectToBus(bus.address(), QStringLiteral("tolvan-fake-portal")));
        ASSERT_TRUE(portalBus->registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                              QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties));
        ASSERT_TRUE(portalBus->registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    }

    // The connection closes once no copy of it is left.
    void stopPortal()
    {
        portalBus.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("tolvan-fake-portal"));
    }

    void TearDown() override
    {
        if (portalBus)
            stopPortal();
    }

    Answer choose(const PortalFolderChooser::Request& request)
    {
        std::optional<Answer> answer;
        PortalFolderChooser::chooseFolder(request, [&](Answer a) { answer = a; }, bus.connection());
        EXPECT_FALSE(answer) << "answered before returning";
        EXPECT_TRUE(test::waitUntil([&] { return answer.has_value(); }, 10000));
        return answer.value_or(Answer{});
    }

    PrivateBus bus;
    FakePortal portal;
    std::optional<QDBusConnection> portalBus;
};

TEST_F(PortalFolderChooserTest, AsksForAFolderWhereTheUserStartsAndHandsBackTheChoice)
{
    startPortal();
    portal.uris = {QStringLiteral("file:///home/ada/My%20Shop")};
    const Answer answer = choose({QStringLiteral("Choose the project folder"), QStringLiteral("Choose"),
                                  QStringLiteral("/home/ada/Шоп")});
    EXPECT_EQ(answer.outcome, Answer::Outcome::chosen) << answer.why.toStdString();
    EXPECT_EQ(answer.folder, QStringLiteral("/home/ada/My Shop"));
    ASSERT_EQ(portal.requests.size(), 1);
    const QVariantMap& options = portal.requests[0];
    EXPECT_EQ(portal.titles[0], QStringLiteral("Choose the project folder"));
    EXPECT_TRUE(options.value(QStringLiteral("directory")).toBool());
    EXPECT_TRUE(options.value(QStringLiteral("modal")).toBool());
    EXPECT_EQ(options.value(QStringLiteral("accept_label")).toString(), QStringLiteral("Choose"));
    // A path in bytes, ended by a zero byte.
    EXPECT_EQ(options.value(QStringLiteral("current_folder")).toByteArray(), QByteArray("/home/ada/Шоп") + '\0');
}

TEST_F(PortalFolderChooserTest, EveryOtherAnswer)
{
    const struct {
        const char* name;
        bool portal;
        uint version;
        bool refuse;
        uint code;
        QStringList uris;
        Answer::Outcome expected;
        qsizetype requests;
    } cases[] = {
        {"the user cancels", true, 4, false, 1, {}, Answer::Outcome::cancelled, 1},
        {"chosen, but nothing named", true, 4, false, 0, {}, Answer::Outcome::cancelled, 1},
        {"ended some other way", true, 4, false, 2, {}, Answer::Outcome::unavailable, 1},
        {"the request refused", true, 4, true, 0, {}, Answer::Outcome::unavailable, 1},
        {"a chooser of files only", true, 2, false, 0, {}, Answer::Outcome::unavailable, 0},
        {"no portal at all", false, 4, false, 0, {}, Answer::Outcome::unavailable, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.portal && !portalBus)
            startPortal();
        if (!c.portal && portalBus)
            stopPortal();
        portal.requests.clear();
        portal.chooserVersion = c.version;
        portal.refuse = c.refuse;
        portal.code = c.code;
        portal.uris = c.uris;
        const Answer answer = choose({QStringLiteral("Choose"), QString(), QString()});
        EXPECT_EQ(answer.outcome, c.expected);
        EXPECT_EQ(answer.outcome == Answer::Outcome::unavailable, !answer.why.isEmpty()) << answer.why.toStdString();
        EXPECT_EQ(portal.requests.size(), c.requests);
        // Options not asked for are not sent.
        for (const QVariantMap& options : portal.requests) {
            EXPECT_FALSE(options.contains(QStringLiteral("accept_label")));
            EXPECT_FALSE(options.contains(QStringLiteral("current_folder")));
        }
    }
}

} // namespace
} // namespace tolvan

#include "PortalFolderChooserTest.moc"
