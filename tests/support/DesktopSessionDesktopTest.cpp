// Checks the private desktop of tests/support/desktop-session part by part,
// the way the program meets each one: over its own X connection and the
// session bus.
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QSystemTrayIcon>

#include <xcb/xcb.h>
#include <xcb/xinput.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

class DesktopSessionDesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!tolvan::test::inDesktopSession())
            GTEST_SKIP() << "runs inside tests/support/desktop-session";
        m_x = xcb_connect(nullptr, &m_screenNumber);
        ASSERT_EQ(xcb_connection_has_error(m_x), 0) << "no X connection to " << qgetenv("DISPLAY").constData();
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_x));
        for (int i = 0; i < m_screenNumber; ++i)
            xcb_screen_next(&screens);
        m_root = screens.data->root;
    }

    void TearDown() override
    {
        if (m_x)
            xcb_disconnect(m_x);
    }

    xcb_atom_t atom(const std::string& name)
    {
        Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
            m_x, xcb_intern_atom(m_x, 0, static_cast<uint16_t>(name.size()), name.c_str()), nullptr));
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    Reply<xcb_get_property_reply_t> property(xcb_window_t window, const std::string& name, xcb_atom_t type)
    {
        return Reply<xcb_get_property_reply_t>(xcb_get_property_reply(
            m_x, xcb_get_property(m_x, 0, window, atom(name), type, 0, 1024), nullptr));
    }

    xcb_window_t windowProperty(xcb_window_t window, const std::string& name)
    {
        const auto reply = property(window, name, XCB_ATOM_WINDOW);
        if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 4)
            return XCB_WINDOW_NONE;
        xcb_window_t result;
        std::memcpy(&result, xcb_get_property_value(reply.get()), sizeof result);
        return result;
    }

    // Calls a method on a service of the session bus. The name must already
    // be owned: a call to a missing name would have the bus start a fresh
    // copy of the service through D-Bus activation and hide the fault.
    QDBusMessage callOnSessionBus(const QString& service, const QString& path, const QString& interface,
                                  const QString& method, const QVariantList& arguments = {})
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return QDBusMessage::createError("no.session.Bus", bus.lastError().message());
        if (!bus.interface()->isServiceRegistered(service))
            return QDBusMessage::createError("no.Owner", service + " has no owner on the session bus");
        QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
        message.setArguments(arguments);
        return bus.call(message, QDBus::Block, 5000);
    }

    xcb_connection_t* m_x = nullptr;
    int m_screenNumber = 0;
    xcb_window_t m_root = XCB_WINDOW_NONE;
};

std::string describe(const QDBusMessage& reply)
{
    return (reply.errorName() + ": " + reply.errorMessage()).toStdString();
}

TEST_F(DesktopSessionDesktopTest, XServerDrivesInputThroughXInput2AndXTest)
{
    EXPECT_EQ(QGuiApplication::platformName(), "xcb");

    const xcb_query_extension_reply_t* xinput = xcb_get_extension_data(m_x, &xcb_input_id);
    ASSERT_TRUE(xinput && xinput->present) << "no XInputExtension";
    Reply<xcb_input_xi_query_version_reply_t> version(
        xcb_input_xi_query_version_reply(m_x, xcb_input_xi_query_version(m_x, 2, 2), nullptr));
    ASSERT_TRUE(version);
    EXPECT_GE(version->major_version, 2);

    const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(m_x, &xcb_test_id);
    ASSERT_TRUE(xtest && xtest->present) << "no XTEST";
    // A faked absolute motion must land where it was sent.
    xcb_test_fake_input(m_x, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_root, 123, 45, 0);
    Reply<xcb_query_pointer_reply_t> pointer(xcb_query_pointer_reply(m_x, xcb_query_pointer(m_x, m_root), nullptr));
    ASSERT_TRUE(pointer);
    EXPECT_EQ(pointer->root_x, 123);
    EXPECT_EQ(pointer->root_y, 45);
}

TEST_F(DesktopSessionDesktopTest, WindowManagerFollowsEwmh)
{
    // The check window must name itself: a root property left behind by a
    // window manager that died names a window that is gone.
    const xcb_window_t check = windowProperty(m_root, "_NET_SUPPORTING_WM_CHECK");
    ASSERT_NE(check, XCB_WINDOW_NONE);
    EXPECT_EQ(windowProperty(check, "_NET_SUPPORTING_WM_CHECK"), check);

    const auto supported = property(m_root, "_NET_SUPPORTED", XCB_ATOM_ATOM);
    ASSERT_TRUE(supported);
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(supported.get()));
    const int count = xcb_get_property_value_length(supported.get()) / 4;
    const xcb_atom_t activeWindow = atom("_NET_ACTIVE_WINDOW");
    EXPECT_NE(std::find(atoms, atoms + count, activeWindow), atoms + count);
}

TEST_F(DesktopSessionDesktopTest, SystemTrayOwnsItsSelection)
{
    const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(m_screenNumber);
    Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(m_x, xcb_get_selection_owner(m_x, atom(selection)), nullptr));
    ASSERT_TRUE(owner);
    EXPECT_NE(owner->owner, XCB_WINDOW_NONE) << selection << " has no owner";
    EXPECT_TRUE(QSystemTrayIcon::isSystemTrayAvailable());
}

TEST_F(DesktopSessionDesktopTest, NotificationServerAnswers)
{
    const QDBusMessage reply = callOnSessionBus("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                                "org.freedesktop.Notifications", "GetServerInformation");
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << describe(reply);
    ASSERT_EQ(reply.arguments().size(), 4);
    EXPECT_FALSE(reply.arguments().at(0).toString().isEmpty()) << "the server has no name";
}

TEST_F(DesktopSessionDesktopTest, AccessibilityBusAnswers)
{
    const QDBusMessage reply = callOnSessionBus("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress");
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << describe(reply);
    ASSERT_EQ(reply.arguments().size(), 1);
    const QString address = reply.arguments().at(0).toString();
    ASSERT_FALSE(address.isEmpty());

    const QString name = "desktop-session-a11y";
    const bool connected = QDBusConnection::connectToBus(address, name).isConnected();
    QDBusConnection::disconnectFromBus(name);
    EXPECT_TRUE(connected) << "cannot connect to the accessibility bus at " << address.toStdString();
}

TEST_F(DesktopSessionDesktopTest, SecretServiceDefaultCollectionIsUnlocked)
{
    const QString service = "org.freedesktop.secrets";
    const QDBusMessage alias = callOnSessionBus(service, "/org/freedesktop/secrets", "org.freedesktop.Secret.Service",
                                                "ReadAlias", {QString("default")});
    ASSERT_EQ(alias.type(), QDBusMessage::ReplyMessage) << describe(alias);
    ASSERT_EQ(alias.arguments().size(), 1);
    const QString collection = alias.arguments().at(0).value<QDBusObjectPath>().path();
    ASSERT_NE(collection, "/") << "no default collection";

    const QDBusMessage locked = callOnSessionBus(service, collection, "org.freedesktop.DBus.Properties", "Get",
                                                 {QString("org.freedesktop.Secret.Collection"), QString("Locked")});
    ASSERT_EQ(locked.type(), QDBusMessage::ReplyMessage) << describe(locked);
    ASSERT_EQ(locked.arguments().size(), 1);
    const QVariant value = locked.arguments().at(0).value<QDBusVariant>().variant();
    ASSERT_EQ(value.typeId(), QMetaType::Bool);
    EXPECT_FALSE(value.toBool()) << collection.toStdString() << " is locked";
}

} // namespace
