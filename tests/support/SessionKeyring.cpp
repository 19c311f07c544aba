#include "support/SessionKeyring.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QList>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace tolvan::test {
namespace {

const QString keyringDaemon = QStringLiteral("org.freedesktop.secrets");
const QString servicePath = QStringLiteral("/org/freedesktop/secrets");
const QString serviceInterface = QStringLiteral("org.freedesktop.Secret.Service");

// A Secret Service secret, (oayays): the session, its parameters, the
// value and its content type.
struct PlainSecret {
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

QDBusArgument& operator<<(QDBusArgument& argument, const PlainSecret& secret)
{
    argument.beginStructure();
    argument << secret.session << secret.parameters << secret.value << secret.contentType;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PlainSecret& secret)
{
    argument.beginStructure();
    argument >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    argument.endStructure();
    return argument;
}

QDBusMessage askKeyringDaemon(const QString& path, const QString& interface, const QString& method,
                              const QVariantList& arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(keyringDaemon, path, interface, method);
    message.setArguments(arguments);
    return QDBusConnection::sessionBus().call(message, QDBus::Block, 5000);
}

} // namespace
} // namespace tolvan::test

Q_DECLARE_METATYPE(tolvan::test::PlainSecret)

namespace tolvan::test {

QString SessionKeyring::defaultCollection()
{
    const QDBusReply<QDBusObjectPath> alias
        = askKeyringDaemon(servicePath, serviceInterface, QStringLiteral("ReadAlias"), {QStringLiteral("default")});
    if (!alias.isValid() || alias.value().path() == u"/")
        return {};
    return alias.value().path();
}

bool SessionKeyring::isLocked()
{
    const QString collection = defaultCollection();
    if (collection.isEmpty())
        return false;
    const QDBusReply<QDBusVariant> locked
        = askKeyringDaemon(collection, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
               {QStringLiteral("org.freedesktop.Secret.Collection"), QStringLiteral("Locked")});
    return locked.isValid() && locked.value().variant().toBool();
}

bool SessionKeyring::lock()
{
    const QString collection = defaultCollection();
    if (collection.isEmpty())
        return false;
    const QDBusMessage answer = askKeyringDaemon(servicePath, serviceInterface, QStringLiteral("Lock"),
                                     {QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(collection)})});
    return answer.type() == QDBusMessage::ReplyMessage && isLocked();
}

bool SessionKeyring::unlock(const QByteArray& secret)
{
    qDBusRegisterMetaType<PlainSecret>();
    const QString collection = defaultCollection();
    if (collection.isEmpty())
        return false;
    // A session with the plain algorithm, on this connection: the secret
    // travels as it is over the private bus.
    const QDBusMessage opened = askKeyringDaemon(servicePath, serviceInterface, QStringLiteral("OpenSession"),
                                     {QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))});
    if (opened.type() != QDBusMessage::ReplyMessage || opened.arguments().size() != 2)
        return false;
    const QDBusObjectPath session = opened.arguments().at(1).value<QDBusObjectPath>();
    const PlainSecret master{session, {}, secret, QStringLiteral("text/plain")};
    const QDBusMessage unlocked
        = askKeyringDaemon(servicePath, QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"),
               QStringLiteral("UnlockWithMasterPassword"),
               {QVariant::fromValue(QDBusObjectPath(collection)), QVariant::fromValue(master)});
    askKeyringDaemon(session.path(), QStringLiteral("org.freedesktop.Secret.Session"), QStringLiteral("Close"), {});
    return unlocked.type() == QDBusMessage::ReplyMessage && !isLocked();
}

namespace {

xcb_atom_t dismisserAtom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply
        = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

std::vector<xcb_window_t> dismisserClients(xcb_connection_t* c, xcb_window_t root, xcb_atom_t clientList)
{
    std::vector<xcb_window_t> windows;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, clientList, XCB_ATOM_WINDOW, 0, 4096), nullptr);
    if (reply && reply->format == 32) {
        const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
        windows.assign(ids, ids + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return windows;
}

bool isKeyringPrompter(xcb_connection_t* c, xcb_window_t window)
{
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr);
    bool found = false;
    if (reply) {
        const auto* text = static_cast<const char*>(xcb_get_property_value(reply));
        const int length = xcb_get_property_value_length(reply);
        // "instance\0class\0"
        found = length > 0 && std::string(text, size_t(length)).find("gcr-prompter") != std::string::npos;
    }
    std::free(reply);
    return found;
}

} // namespace

PromptDismisser::PromptDismisser(Answer answer)
    : m_answer(answer)
    , m_thread([this] { run(); })
{
}

PromptDismisser::~PromptDismisser()
{
    m_stop = true;
    m_thread.join();
}

void PromptDismisser::run()
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t clientList = dismisserAtom(c, "_NET_CLIENT_LIST");
    const xcb_atom_t protocols = dismisserAtom(c, "WM_PROTOCOLS");
    const xcb_atom_t deleteWindow = dismisserAtom(c, "WM_DELETE_WINDOW");
    std::set<xcb_window_t> closed;
    while (!m_stop) {
        int showing = 0;
        for (const xcb_window_t window : dismisserClients(c, root, clientList)) {
            if (!isKeyringPrompter(c, window))
                continue;
            ++showing;
            if (closed.contains(window))
                continue;
            closed.insert(window);
            ++m_dismissed;
            if (m_answer == Answer::leave)
                continue;
            // The window manager's close button: the prompt is dismissed.
            xcb_client_message_event_t event{};
            event.response_type = XCB_CLIENT_MESSAGE;
            event.format = 32;
            event.window = window;
            event.type = protocols;
            event.data.data32[0] = deleteWindow;
            event.data.data32[1] = XCB_CURRENT_TIME;
            xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
            xcb_flush(c);
        }
        m_showing = showing;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    xcb_disconnect(c);
}

} // namespace tolvan::test
