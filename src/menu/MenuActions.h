#pragma once

#include "core/AppMode.h"

#include <QString>

#include <optional>

namespace tolvan {

// What the menu's rows ask the rest of the program to do. The program
// implements it by forwarding to its delegate and services; the menu only
// decides when to call (after closing its window, or leaving it open).
class MenuActions {
public:
    virtual ~MenuActions() = default;

    // Stores the mode, marks it as chosen and makes the session store
    // announce a change.
    virtual void setMode(AppMode mode) = 0;
    // The settings window, at its first page or brought forward unchanged.
    virtual void showSettings() = 0;
    // The walkthrough at `step`, or at its stored step when none.
    virtual void showWelcome(const std::optional<QString>& step) = 0;
    virtual void showDeveloperFeedback() = 0;
    // The user's own update check.
    virtual void checkForUpdates() = 0;
    virtual void showInbox() = 0;
    virtual void showMyEdits() = 0;
    virtual void addEarlierShots() = 0;
    // A new copy a moment later; this one quits.
    virtual void relaunch() = 0;
    virtual void quit() = 0;

    // The capture button and the quick actions; each starts its work a
    // moment after the menu is gone.
    virtual void capture() = 0;
    virtual void capturePage() = 0;
    virtual void startPageReview() = 0;
    virtual void note() = 0;
    virtual void pinArea() = 0;
    virtual void unpinArea() = 0;

    // The project, session and recipient rows.
    // Makes `folder` the project (none: no project); the menu stays open.
    virtual void switchProject(const std::optional<QString>& folder) = 0;
    virtual void chooseProject() = 0;
    // Moves the last session into the project `folder`; the menu stays open.
    virtual void moveLastSession(const QString& folder) = 0;
    virtual void moveLastSessionToChosenFolder() = 0;
    virtual void addInvite() = 0;
    virtual void showSendWindow() = 0;
    // Asks, then empties the current recipient's draft.
    virtual void clearDraft() = 0;
};

} // namespace tolvan
