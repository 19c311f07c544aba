/*
 * A MenuActions in which every override listed has an empty body and ignores its arguments, so any
 * menu item triggered through it changes no mode, opens no window and starts no capture or move.
 * Being final, it cannot be subclassed to add behaviour back.
 */
#pragma once

#include "menu/MenuActions.h"

namespace tolvan::bench {

// Nothing the menu asks for is carried out here.
class IdleMenuActions final : public MenuActions {
public:
    void setMode(AppMode) override {}
    void showSettings() override {}
    void showWelcome(const std::optional<QString>&) override {}
    void showDeveloperFeedback() override {}
    void checkForUpdates() override {}
    void showInbox() override {}
    void showMyEdits() override {}
    void addEarlierShots() override {}
    void relaunch() override {}
    void quit() override {}
    void capture() override {}
    void capturePage() override {}
    void startPageReview() override {}
    void note() override {}
    void pinArea() override {}
    void unpinArea() override {}
    void switchProject(const std::optional<QString>&) override {}
    void chooseProject() override {}
    void moveLastSession(const QString&) override {}
    void clearDraft() override {}
    void moveLastSessionToChosenFolder() override {}
    void addInvite() override {}
    void showSendWindow() override {}
};

} // namespace tolvan::bench
