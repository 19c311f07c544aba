#include "platform/X11Platform.h"

#include "platform/FileKeyring.h"
#include "platform/SecretServiceKeyring.h"
#include "platform/SystemKeyring.h"
#include "platform/X11Application.h"
#include "platform/X11GlobalKeys.h"
#include "platform/X11PanelShapes.h"
#include "platform/X11PermissionProbe.h"
#include "platform/X11PointerWatch.h"
#include "platform/X11ScreenGrabber.h"
#include "platform/X11WindowList.h"
#include "platform/XcbReply.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>

#include <cstdlib>

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

namespace tolvan {

struct X11Platform::Keyrings {
    SecretServiceKeyring secrets;
    FileKeyring files{FileKeyring::defaultFolder()};
    SystemKeyring keyring{secrets, &SecretServiceKeyring::isRunning, files};
};

X11Platform::X11Platform(Choice choice)
    : Platform(std::move(choice))
    , m_shapes(std::make_unique<X11PanelShapes>())
    , m_windows(std::make_unique<X11WindowList>())
{
}

X11Platform::~X11Platform() = default;

QList<Platform::Unavailable> X11Platform::unavailable() const
{
    if (choice().displayAnswers)
        return {};
    // Each service still tries to connect when used: the display may come.
    const QString why = QStringLiteral("the X display did not answer at start-up");
    return {
        {QStringLiteral("global keys"), why},
        {QStringLiteral("screen grabber"), why},
        {QStringLiteral("window list"), why},
        {QStringLiteral("permission probe"), why},
    };
}

std::shared_ptr<GlobalKeys> X11Platform::globalKeys()
{
    if (std::shared_ptr<GlobalKeys> keys = m_keys.lock(); keys && !keys->isLost())
        return keys;
    std::shared_ptr<GlobalKeys> keys = X11GlobalKeys::open();
    m_keys = keys;
    return keys;
}

std::unique_ptr<ScreenGrabber> X11Platform::screenGrabber(bool sharedMemory)
{
    return std::make_unique<X11ScreenGrabber>(QByteArray(), sharedMemory);
}

bool X11Platform::syncApplicationConnection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c || xcb_connection_has_error(c))
        return false;
    // Requests of one connection are handled in order: once this one is
    // answered, everything sent before it has been done.
    XcbReply<xcb_get_input_focus_reply_t> reply(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return reply != nullptr;
}

void X11Platform::whenApplicationConnectionHandled(QObject* context, std::function<void(bool)> handled)
{
    if (!context || !handled)
        return;
    xcb_connection_t* c = X11Application::connection();
    if (!c) {
        handled(false);
        return;
    }
    // As in syncApplicationConnection(), but the answer is looked for on the
    // main loop instead of waited for: Qt's own reader thread takes it off
    // the socket, and a poll here only picks it up. The poll belongs to the
    // application, so the answer is taken even after `context` went.
    const unsigned int sequence = xcb_get_input_focus(c).sequence;
    xcb_flush(c);
    auto* poll = new QTimer(QCoreApplication::instance());
    poll->setTimerType(Qt::PreciseTimer);
    poll->setInterval(2);
    const QPointer<QObject> alive(context);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, c, sequence, alive, handled = std::move(handled)] {
        void* reply = nullptr;
        xcb_generic_error_t* error = nullptr;
        if (!xcb_poll_for_reply(c, sequence, &reply, &error))
            return;
        const bool answered = reply != nullptr;
        std::free(reply);
        std::free(error);
        poll->stop();
        poll->deleteLater();
        if (alive)
            handled(answered);
    });
    poll->start();
}

WindowList& X11Platform::windowList()
{
    return *m_windows;
}

std::unique_ptr<PermissionProbe> X11Platform::permissionProbe()
{
    return std::make_unique<X11PermissionProbe>();
}

Keyring& X11Platform::keyring()
{
    std::call_once(m_keyringsMade, [this] { m_keyrings = std::make_unique<Keyrings>(); });
    if (choice().fileKeyring)
        return m_keyrings->files;
    return m_keyrings->keyring;
}

std::unique_ptr<PointerWatch> X11Platform::pointerWatch(QString* error)
{
    return X11PointerWatch::open(error);
}

PanelShapes& X11Platform::panelShapes()
{
    return *m_shapes;
}

} // namespace tolvan
