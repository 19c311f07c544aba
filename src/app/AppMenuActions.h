#pragma once

#include "menu/MenuActions.h"

namespace tolvan {

class AppDelegate;

// The menu's actions as the running program carries them out: forwarded to
// the delegate and its services. Operations whose windows do not exist yet
// log "menu: <operation> not available yet".
class AppMenuActions final : public MenuActions {
public:
    explicit AppMenuActions(AppDelegate& delegate);

    void setMode(AppMode mode) override;
    void showSettings() override;
    void showWelcome(const std::optional<QString>& step) override;
    void showDeveloperFeedback() override;
    void checkForUpdates() override;
    void showInbox() override;
    void showMyEdits() override;
    void addEarlierShots() override;
    void relaunch() override;
    void quit() override;
    void capture() override;
    void capturePage() override;
    void startPageReview() override;
    void note() override;
    void pinArea() override;
    void unpinArea() override;
    void switchProject(const std::optional<QString>& folder) override;
    void chooseProject() override;
    void moveLastSession(const QString& folder) override;
    void clearDraft() override;
    void moveLastSessionToChosenFolder() override;
    void addInvite() override;
    void showSendWindow() override;

    // What the menu says of an operation that is not built yet.
    static void notYet(const QString& operation);

private:
    AppDelegate& m_delegate;
};

} // namespace tolvan
