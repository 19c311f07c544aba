#pragma once

#include <QString>

namespace tolvan {
class Preferences;
}

// Opening the program at login, through an XDG autostart entry:
// $XDG_CONFIG_HOME/autostart/tolvan.desktop. The entry counts as enabled when
// the file is there and does not say Hidden=true.
//
// An installed copy registers itself once by default; a copy started from a
// build folder never does. The key "loginItemOffered" (beside the settings)
// records that the default was applied, so a user who switched it off stays
// off.
namespace tolvan::LoginItem {

// Where things are: the autostart file, the running executable and the
// folder an installed copy runs from.
struct Place {
    QString file;
    QString executable;
    QString installedBinDir;

    static Place current();
};

bool isEnabled(const Place& place = Place::current());

// Registers (writes the entry) or unregisters (removes it), and logs
// "open at login → true/false", or at error level with " failed: " and why.
void set(bool on, const Place& place = Place::current());

// Called once per launch: applies the default for an installed copy.
void applyDefaultOnce(Preferences& preferences, const Place& place = Place::current());

// The desktop entry that starts `executable`.
QString desktopEntry(const QString& executable);

// `argument` written for an Exec line: quoted where the desktop-entry rules
// ask for it, "%" doubled, and the string escapes applied.
QString execArgument(const QString& argument);

} // namespace tolvan::LoginItem
