#include "platform/DesktopSettings.h"

#include <QProcess>
#include <QStandardPaths>

namespace tolvan::DesktopSettings {

std::optional<Command> notificationSettings(const QString& currentDesktop,
                                            const std::function<QString(const QString&)>& find)
{
    struct Known {
        const char* desktop;
        const char* program;
        QStringList arguments;
    };
    const Known known[] = {
        {"GNOME", "gnome-control-center", {QStringLiteral("notifications")}},
        {"KDE", "systemsettings", {QStringLiteral("kcm_notifications")}},
        {"XFCE", "xfce4-notifyd-config", {}},
    };
    // The desktops are listed most specific first ("ubuntu:GNOME"); the
    // first one we know decides.
    for (const QString& name : currentDesktop.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        for (const Known& entry : known) {
            if (name.trimmed().compare(QLatin1String(entry.desktop), Qt::CaseInsensitive) != 0)
                continue;
            const QString path = find(QString::fromLatin1(entry.program));
            if (path.isEmpty())
                return std::nullopt;
            return Command{path, entry.arguments};
        }
    }
    return std::nullopt;
}

std::optional<Command> notificationSettings()
{
    return notificationSettings(qEnvironmentVariable("XDG_CURRENT_DESKTOP"),
                                [](const QString& name) { return QStandardPaths::findExecutable(name); });
}

bool open(const Command& command)
{
    return QProcess::startDetached(command.program, command.arguments);
}

} // namespace tolvan::DesktopSettings
