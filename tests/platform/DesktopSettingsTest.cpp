#include "platform/DesktopSettings.h"

#include <gtest/gtest.h>

using namespace tolvan;
using DesktopSettings::Command;

TEST(DesktopSettings, NotificationSettingsOfKnownDesktopsOnPath)
{
    const auto onPath = [](const QString& name) { return QStringLiteral("/usr/bin/") + name; };
    const auto nowhere = [](const QString&) { return QString(); };
    const std::pair<const char*, std::optional<Command>> cases[] = {
        {"GNOME", Command{"/usr/bin/gnome-control-center", {"notifications"}}},
        {"ubuntu:GNOME", Command{"/usr/bin/gnome-control-center", {"notifications"}}},
        {"KDE", Command{"/usr/bin/systemsettings", {"kcm_notifications"}}},
        {"XFCE", Command{"/usr/bin/xfce4-notifyd-config", {}}},
        {"openbox", std::nullopt},
        {"", std::nullopt},
        {"::junk;\n\x01", std::nullopt},
    };
    for (const auto& [desktop, expected] : cases)
        EXPECT_EQ(DesktopSettings::notificationSettings(QString::fromLatin1(desktop), onPath), expected) << desktop;
    EXPECT_EQ(DesktopSettings::notificationSettings(QStringLiteral("GNOME"), nowhere), std::nullopt);
}
