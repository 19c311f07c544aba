// The delegate's part in where the program's icon lives: the taskbar entry,
// the offer made when the tray icon is hidden, the menu panel opened without
// an icon click, and the taskbar menu.
#include "app/AppDelegate.h"

#include "app/TaskbarMenuTarget.h"
#include "app/TaskbarPresence.h"
#include "app/StatusItemProbe.h"
#include "app/TrayIcon.h"
#include "capture/ScreenshotService.h"
#include "core/Log.h"
#include "core/PermissionWatcher.h"
#include "core/Preferences.h"
#include "island/NotchLauncher.h"
#include "menu/HiddenIconOffer.h"
#include "menu/IconPlacement.h"
#include "menu/MenuBarContent.h"
#include "menu/MenuPanel.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

namespace tolvan {

void AppDelegate::setTrayIcon(TrayIcon* tray)
{
    m_tray = tray;
}

void AppDelegate::startIconPlacement()
{
    Preferences& prefs = Preferences::shared();
    QPointer<AppDelegate> weak(this);
    m_taskbar = std::make_unique<TaskbarPresence>(prefs);
    m_taskbar->onReopen = [weak] {
        if (weak)
            weak->reopen();
    };
    m_taskbar->apply();

    m_iconOffer = std::make_unique<HiddenIconOffer>(prefs);
    m_iconOffer->icon = [weak] { return StatusItemProbe::icon(weak ? weak->m_tray.data() : nullptr); };
    m_iconOffer->screens = [] { return StatusItemProbe::screens(); };
    // The walkthrough on the screen or a capture is busy. Once the
    // delegate is gone nothing is.
    m_iconOffer->busy = [weak] { return weak && (weak->welcomeVisible() || weak->m_service->isCapturing()); };
    m_iconOffer->apply = [weak] {
        if (weak && weak->m_taskbar)
            weak->m_taskbar->apply();
    };
    m_iconOffer->watch();

    // The taskbar menu follows the launcher's items; the entry is only
    // written when its actions change.
    auto* taskbarMenu = new QTimer(this);
    taskbarMenu->setSingleShot(true);
    taskbarMenu->setInterval(1000);
    connect(taskbarMenu, &QTimer::timeout, this, [weak] {
        if (weak && weak->m_launcher)
            TaskbarMenuTarget::rewrite(TaskbarMenuTarget::entryPath(), weak->m_launcher->currentItems(),
                                       QCoreApplication::applicationFilePath());
    });
    if (m_launcher)
        connect(m_launcher.get(), &NotchLauncher::changed, taskbarMenu, qOverload<>(&QTimer::start));
    taskbarMenu->start(0);
}

void AppDelegate::togglePanel()
{
    if (m_menuPanel && m_menuPanel->isOpen()) {
        m_menuPanel->close();
        return;
    }
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    QRect anchor;
    if (screen) {
        const int width = MenuBarContent::contentWidth;
        anchor = IconPlacement::panelAnchor(Preferences::shared().iconPlaceRaw(), StatusItemProbe::icon(m_tray.data()),
                                            StatusItemProbe::screens(), screen->availableGeometry(), width,
                                            MenuPanel::screenMargin);
    }
    toggleMenuPanel(anchor);
    if (m_menuPanel && m_menuPanel->isOpen())
        Log::write(Log::Level::info, Log::Category::app,
                   QStringLiteral("menu panel opened from the taskbar or a second launch"));
}

void AppDelegate::pickTaskbarAction(const QString& raw)
{
    TaskbarMenuTarget::pick(raw, [this](LauncherItem item) {
        if (m_launcher && m_launcher->perform)
            m_launcher->perform(item);
    });
}

} // namespace tolvan
