#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The desktop's own settings windows that the program may send the user to.
namespace tolvan::DesktopSettings {

// A program and its arguments.
struct Command {
    QString program;
    QStringList arguments;
    bool operator==(const Command&) const = default;
};

// The notification settings of the desktop named by `currentDesktop` (the
// colon-separated XDG_CURRENT_DESKTOP), when that desktop is known and its
// settings program is found by `find` (a name → its path, "" when absent).
std::optional<Command> notificationSettings(const QString& currentDesktop,
                                            const std::function<QString(const QString&)>& find);
// The same for this session: the environment and PATH.
std::optional<Command> notificationSettings();

// Starts the command on its own; false when it could not be started.
bool open(const Command& command);

} // namespace tolvan::DesktopSettings
