#pragma once

#include "menu/MenuSources.h"
#include "session/SessionStore.h"

#include <QString>

#include <functional>
#include <optional>

class QMenu;
class QPalette;

namespace tolvan {

class CaptureButton;
class MenuActions;
class QuickAction;
class RecipientList;
class RowLabel;
class ShotCard;

// Fills the menu's sections from the services at each rebuild: the capture
// button and quick actions, the project row, session card and move row,
// the recipient row and the draft card. It keeps nothing between rebuilds;
// each control's action reads the services again when it runs.
class MenuSections {
public:
    // `closeThen` closes the menu's window (when known), then runs the action.
    MenuSections(MenuSources& sources, MenuActions& actions,
                 std::function<void(const std::function<void()>&)> closeThen);

    void captureButton(CaptureButton& button) const;
    // The tiles in order; the Note tile is hidden while the note key is off.
    void quickActions(QuickAction* const (&tiles)[4]) const;

    void projectRow(RowLabel& row) const;
    void sessionCard(ShotCard& card, const SessionStore::Last& here, const QPalette& palette) const;
    void moveRow(RowLabel& row, const SessionStore::Last& last) const;

    // The add and menu forms draw on a RowLabel, the list form on a RecipientList.
    void recipientLabel(RowLabel& row) const;
    void recipientList(RecipientList& list) const;
    void draftCard(ShotCard& card, const SessionStore::Last& draft, const QPalette& palette) const;

    // The menus of the pull-down rows, as they are at this moment.
    void fillProjectMenu(QMenu& menu) const;
    void fillSessionMenu(QMenu& menu, const QString& sessionDir) const;
    void fillMoveMenu(QMenu& menu, const QString& sessionDir) const;
    void fillRecipientMenu(QMenu& menu) const;

private:
    // The session store announces a change, so the menu reads the draft of
    // the recipient chosen now.
    void announce() const;
    // The recent projects a session may move to, and "Other folder…".
    void addMoveTargets(QMenu& menu, const QString& sessionDir) const;

    MenuSources& m_sources;
    MenuActions& m_actions;
    std::function<void(const std::function<void()>&)> m_closeThen;
};

} // namespace tolvan
