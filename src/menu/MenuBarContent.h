#pragma once

#include "menu/MenuModel.h"
#include "menu/MenuSections.h"
#include "menu/MenuSources.h"
#include "session/SessionStore.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace tolvan {

class MenuActions;

// The menu's content: the rows MenuModel decides, 340 wide and exactly as
// tall as they are. It follows the services' change signals, rebuilding
// once per turn of the event loop (only marked stale while hidden), and
// updates its rows in place, so hover and thumbnails keep their state.
class MenuBarContent : public QWidget {
    Q_OBJECT

public:
    static constexpr int contentWidth = 340;

    MenuBarContent(MenuSources sources, MenuActions& actions, QWidget* parent = nullptr);
    ~MenuBarContent() override;

    // What the services say now.
    MenuInput input() const { return read(nullptr, nullptr); }
    // What the menu shows now.
    const MenuContent& content() const { return m_content; }
    // The widget of a row by its key (see MenuItem::key), for the host and tests.
    QWidget* row(const QString& key) const { return m_rows.value(key); }
    // The window that hosts the content, once reported.
    QWidget* hostWindow() const { return m_window; }
    int rebuildCount() const { return m_rebuilds; }

    // Called by the host each time it opens: the session store announces a
    // change (the cards read the disk again) and the update feed gets a look
    // when the last one is long ago.
    void opened();

    // Rebuilds at the next turn (or when shown, while hidden).
    void scheduleRebuild();
    // Rebuilds now.
    void rebuild();

    // Runs with the hosting window once the content knows it (the capture
    // service's menu tracker registers it so).
    std::function<void(QWidget*)> onWindow;

signals:
    // The content's height changed; the host follows it.
    void heightChanged(int height);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The input, and the sessions the cards show (each read once).
    MenuInput read(std::optional<SessionStore::Last>* here, std::optional<SessionStore::Last>* last) const;
    // Closes the hosting window (when known), then runs `action`.
    void closeThen(const std::function<void()>& action);
    void windowReported(QWidget* window);
    template <typename Widget>
    Widget* take(const QString& key, QHash<QString, QWidget*>& old);
    QWidget* rowFor(const MenuItem& item, QHash<QString, QWidget*>& old);
    void pickAgent(Agent agent);
    void fitHeight();

    MenuSources m_sources;
    MenuActions& m_actions;
    QVBoxLayout* m_layout;
    QHash<QString, QWidget*> m_rows;
    MenuContent m_content;
    MenuSections m_sections;
    // The session (build) or draft (review) and the last session, as read
    // by the latest rebuild.
    std::optional<SessionStore::Last> m_here;
    std::optional<SessionStore::Last> m_last;
    QPointer<QWidget> m_window;
    bool m_pending = false;
    bool m_stale = false;
    int m_rebuilds = 0;
};

} // namespace tolvan
