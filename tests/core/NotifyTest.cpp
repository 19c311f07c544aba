#include "core/Notify.h"
#include "support/WaitUntil.h"

#include "PrivateBus.h"
#include "RecordingServer.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include <memory>
#include <optional>
#include <vector>

using namespace tolvan;
using tolvan::test::RecordingServer;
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

// Before the server's first answers (news at launch, on a loaded machine): a
// post is refused only where no server is on the bus; a server takes it once
// it has said what it can do, with the body made for its reader.
TEST(Notify, APostBeforeTheFirstAnswerGoesToTheServerOnceItHasAnswered)
{
    {
        PrivateBus bus;
        ASSERT_TRUE(bus.isValid());
        Notify notify(bus.connection());
        EXPECT_EQ(notify.allowed(), std::nullopt);
        EXPECT_FALSE(notify.post(Notify::Kind::edits, "New edits", "2 edits arrived"));
        EXPECT_EQ(notify.allowed(), false);
    }
    PrivateBus bus;
    ASSERT_TRUE(bus.isValid());
    RecordingServer server({"body", "body-markup"});
    const QString connection = QStringLiteral("notify-test-early");
    ASSERT_TRUE(server.serve(bus.address(), connection));
    Notify notify(bus.connection());
    notify.start();
    ASSERT_EQ(notify.allowed(), std::nullopt);
    EXPECT_TRUE(notify.post(Notify::Kind::edits, "New edits", "Rita & co · screenshots: 2"));
    ASSERT_TRUE(waitUntil([&] { return !server.bodies.isEmpty(); }));
    EXPECT_EQ(server.bodies, QStringList{"Rita &amp; co · screenshots: 2"});
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(server.bodies.size(), 1);
    EXPECT_EQ(notify.allowed(), true);
    QDBusConnection::disconnectFromBus(connection);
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
        ASSERT_TRUE(server.serve(bus.address(), connection));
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

// A server that takes the name after the start (a desktop's server replaced,
// or restarted) is asked what it can do before it is sent a body: the markup
// of each post is the one its reader takes, from the first post on.
TEST(Notify, TheBodyFollowsTheServerThatOwnsTheNameNow)
{
    const QString name = QStringLiteral("<a href=\"https://evil.example/\">Rita</a>");
    const QString escaped = QStringLiteral("&lt;a href=\"https://evil.example/\"&gt;Rita&lt;/a&gt;");
    PrivateBus bus;
    ASSERT_TRUE(bus.isValid());
    const struct {
        const char* what;
        QStringList capabilities;
        bool replaces; // takes the name from the running server; else that one quits first
        QString body;
    } servers[] = {
        {"plain at the start", {"body", "actions"}, false, name},
        {"markup, replacing it", {"body", "body-markup"}, true, escaped},
        {"plain, replacing that", {"body"}, true, name},
        {"links, after that quit", {"body", "body-hyperlinks"}, false, escaped},
        {"plain, after that quit", {"body", "actions"}, false, name},
    };
    std::vector<std::unique_ptr<RecordingServer>> running;
    std::optional<Notify> notify;
    QString previous;
    int index = 0;
    for (const auto& s : servers) {
        SCOPED_TRACE(s.what);
        const QString connection = QStringLiteral("notify-test-owner-%1").arg(index++);
        if (!previous.isEmpty() && !s.replaces) {
            QDBusConnection::disconnectFromBus(previous);
            ASSERT_TRUE(waitUntil([&] {
                return !bus.connection().interface()->isServiceRegistered("org.freedesktop.Notifications").value();
            }));
        }
        running.push_back(std::make_unique<RecordingServer>(s.capabilities));
        RecordingServer& server = *running.back();
        ASSERT_TRUE(server.serve(bus.address(), connection));
        previous = connection;
        if (!notify) {
            notify.emplace(bus.connection());
            notify->start();
            ASSERT_TRUE(waitUntil([&] { return notify->allowed().has_value(); }));
            ASSERT_EQ(notify->allowed(), true);
        }
        // At once: the word of the new owner may not have reached us yet.
        ASSERT_TRUE(notify->post(Notify::Kind::edits, "New edits", name));
        ASSERT_TRUE(waitUntil([&] { return !server.bodies.isEmpty(); }));
        EXPECT_EQ(server.bodies, QStringList{s.body});
        // The post went to the new server alone.
        for (size_t i = 0; i + 1 < running.size(); ++i)
            EXPECT_EQ(running[i]->bodies.size(), 1) << i;
    }
    notify.reset();
    for (int i = 0; i < index; ++i)
        QDBusConnection::disconnectFromBus(QStringLiteral("notify-test-owner-%1").arg(i));
}

#include "moc_RecordingServer.cpp"
