#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;
class QWindow;

namespace tolvan {

// The way out of the program while one of its alerts waits for an answer:
// the tray icon and the menu panel it opens. An alert is application-modal,
// and Qt then drops every click and key on the program's other windows,
// the tray icon's own among them: the panel, and its Quit, could not be
// reached until the alert was answered.
//
// A window Qt finds blocked by a modal window is made that window's
// transient child, which Qt never blocks. Only the tray icon's window and
// the windows kept here are; every other window stays blocked.
class ReachableOverAlerts : public QObject {
    Q_OBJECT

public:
    // Watches the application's windows, which must exist.
    explicit ReachableOverAlerts(QObject* parent = nullptr);
    ~ReachableOverAlerts() override;

    // The top-level widget stays within reach while an alert is open.
    void keep(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool kept(const QWindow* window) const;

    QList<QPointer<QWidget>> m_kept;
};

} // namespace tolvan
