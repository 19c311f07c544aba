#pragma once

#include <QImage>
#include <QObject>
#include <QRect>
#include <QString>

#include <functional>

class QSystemTrayIcon;

namespace tolvan {

class Preferences;

// The program's icon in the tray. Shown unless the "iconPlace" setting is
// exactly "dock", and following that setting while the program runs. A tray
// that appears later, or restarts, gets the icon again. The icon never writes
// the setting: a missing tray is not a user's choice.
class TrayIcon : public QObject {
    Q_OBJECT

public:
    // The icon's size in the tray, device-independent pixels.
    static constexpr int size = 22;

    static bool wanted(const QString& iconPlace) { return iconPlace != QLatin1String("dock"); }

    explicit TrayIcon(Preferences& preferences, QObject* parent = nullptr);
    ~TrayIcon() override;

    // Whether the icon is meant to be in the tray now.
    bool isShown() const { return m_shown; }
    // The picture the icon carries now.
    QImage image() const { return m_image; }
    QSystemTrayIcon& systemTrayIcon() { return *m_icon; }

    // A click on the icon (either button), with the icon's rectangle on the
    // screen (empty when the tray does not tell). The program toggles its
    // menu panel here.
    std::function<void(const QRect& icon)> onClick;

    // The update dot: an update waits to be installed.
    void setWaiting(bool waiting);
    // The preparing ring: the speech model is loading.
    void setPreparing(bool preparing);

private slots:
    void trayChanged();

private:
    void apply();
    void redraw();

    Preferences& m_preferences;
    QSystemTrayIcon* m_icon = nullptr;
    QImage m_base;
    QImage m_image;
    bool m_shown = false;
    bool m_waiting = false;
    bool m_preparing = false;
};

} // namespace tolvan
