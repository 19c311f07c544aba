#include "app/TrayIcon.h"

#include "app/AppDelegate.h"
#include "app/MenuIcon.h"
#include "core/Log.h"
#include "core/Preferences.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace tolvan {

TrayIcon::TrayIcon(Preferences& preferences, QObject* parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_icon(new QSystemTrayIcon(this))
{
    m_icon->setToolTip(QStringLiteral("Tolvan"));
    onClick = [](const QRect& icon) {
        if (AppDelegate* delegate = AppDelegate::current())
            delegate->toggleMenuPanel(icon);
    };
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::Context)
            return;
        if (onClick)
            onClick(m_icon->geometry());
    });
    redraw();
    m_preferences.onChanged(Preferences::Setting::iconPlaceRaw, this, &TrayIcon::apply);
    // Qt embeds the icon only into a tray that exists when the icon is shown;
    // it misses a tray that starts later. The X11 platform reports every
    // change of the tray's owner through this signal of its native
    // interface, a QObject (Qt's tray code listens to it the same way).
    auto* native = reinterpret_cast<QObject*>(QGuiApplication::platformNativeInterface());
    if (native && native->metaObject()->indexOfSignal("systemTrayWindowChanged(QScreen*)") >= 0)
        connect(native, SIGNAL(systemTrayWindowChanged(QScreen*)), this, SLOT(trayChanged()));
    apply();
}

TrayIcon::~TrayIcon() = default;

void TrayIcon::setWaiting(bool waiting)
{
    if (waiting == m_waiting)
        return;
    m_waiting = waiting;
    redraw();
}

void TrayIcon::setPreparing(bool preparing)
{
    if (preparing == m_preparing)
        return;
    m_preparing = preparing;
    redraw();
}

void TrayIcon::apply()
{
    const bool shown = wanted(m_preferences.iconPlaceRaw());
    m_shown = shown;
    m_icon->setVisible(shown);
}

void TrayIcon::redraw()
{
    if (m_base.isNull())
        m_base = MenuIcon::base(size, qApp ? qApp->devicePixelRatio() : 1.0);
    m_image = MenuIcon::draw(m_base, m_waiting, m_preparing);
    m_icon->setIcon(QIcon(QPixmap::fromImage(m_image)));
}

void TrayIcon::trayChanged()
{
    if (!m_shown)
        return;
    // Showing anew makes Qt look for the tray again and embed into it.
    // Without a tray it stays "shown" but unseen until the next change.
    m_icon->hide();
    m_icon->show();
    if (QSystemTrayIcon::isSystemTrayAvailable())
        Log::write(Log::Level::info, Log::Category::app, QStringLiteral("tray: icon placed again"));
}

} // namespace tolvan
