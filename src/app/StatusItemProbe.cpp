#include "app/StatusItemProbe.h"

#include "app/TrayIcon.h"
#include "island/Notch.h"
#include "platform/ScreenFacts.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QWidget>

namespace tolvan::StatusItemProbe {

IconPlacement::Icon icon(TrayIcon* tray)
{
    IconPlacement::Icon out;
    if (!tray || !tray->isShown() || !QSystemTrayIcon::isSystemTrayAvailable() || !tray->systemTrayIcon().isVisible())
        return out;
    const QRect frame = tray->systemTrayIcon().geometry();
    if (frame.isEmpty()) {
        out.kind = IconPlacement::Icon::Kind::unplaced;
        return out;
    }
    out.kind = IconPlacement::Icon::Kind::placed;
    out.frame = QRectF(frame);
    // The embedded icon is a small window of Qt's own inside the tray's.
    out.visible = true;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qstrcmp(widget->metaObject()->className(), "QSystemTrayIconSys") == 0)
            out.visible = widget->isVisible();
    return out;
}

QList<IconPlacement::Screen> screens()
{
    QList<IconPlacement::Screen> out;
    for (const QScreen* screen : QGuiApplication::screens())
        out.append({QRectF(screen->geometry()), QRectF(screen->availableGeometry()),
                    Notch::real(ScreenFacts::of(*screen))});
    return out;
}

} // namespace tolvan::StatusItemProbe
