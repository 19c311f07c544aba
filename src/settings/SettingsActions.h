#pragma once

#include <QString>

#include <functional>

namespace tolvan {

// What the settings pages ask the running program to do. The program fills
// these with calls that hold it weakly, so a page that outlives it calls
// nothing; an unset action does nothing.
struct SettingsActions {
    // A key or trigger setting changed: start the key monitors again.
    std::function<void()> onTriggerChanged;
    // Start a new copy of the program and quit this one.
    std::function<void()> onRelaunch;
    // Let the user pick the project folder.
    std::function<void()> onChooseProject;
    // Install the agent's skill file into the project folder.
    std::function<void(const QString& folder)> onInstallSkill;
    // Open the first-run walkthrough.
    std::function<void()> showWelcome;
    // Open the form that writes to the developer; unset where there is none.
    std::function<void()> showDeveloperFeedback;
};

} // namespace tolvan
