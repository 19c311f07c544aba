#pragma once

#include "menu/IconPlacement.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QMessageBox;
class QScreen;

namespace tolvan {

class Preferences;

// The offer to show the program in the taskbar when its tray icon cannot be
// seen: a while after launch and after every change of the screens (one
// added, removed or resized, its usable area included), once the program is
// not busy, and only while the icon stays hidden for a second more. Either
// answer ends it for good ("iconHiddenAsked"); closing the alert any other
// way stores nothing, so a later change asks again.
class HiddenIconOffer : public QObject {
    Q_OBJECT

public:
    struct Timing {
        int launchMs = 4000;
        int screenMs = 2000;
        int busyMs = 2000;
        int busyPolls = 1800; // an hour of waiting at most
        int recheckMs = 1000;
    };

    explicit HiddenIconOffer(Preferences& preferences, QObject* parent = nullptr);
    ~HiddenIconOffer() override;

    // What the tray says of the icon now, and the screens.
    std::function<IconPlacement::Icon()> icon;
    std::function<QList<IconPlacement::Screen>()> screens;
    // True while the walkthrough is up or a capture runs.
    std::function<bool()> busy;
    // Applies the placement after the user chose the taskbar.
    std::function<void()> apply;

    void setTiming(const Timing& timing) { m_timing = timing; }

    // An offer after the launch wait, and from now on one after every
    // screen change (the watch is installed once).
    void watch();
    // One offer after the screen-change wait.
    void screenChanged();

    bool asking() const { return !m_alert.isNull(); }
    // The alert while it is up.
    QMessageBox* alert() const;

private:
    void begin();
    void waitWhileBusy(int pollsLeft);
    void confirm();
    void ask();
    bool stopped() const;
    bool isHidden() const;
    void watchScreen(QScreen* screen);

    Preferences& m_preferences;
    Timing m_timing;
    bool m_watching = false;
    QPointer<QMessageBox> m_alert;
};

} // namespace tolvan
