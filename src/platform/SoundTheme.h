#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Finding a sound of an XDG sound theme by its name: the file
// <base>/sounds/<theme>/stereo/<name>.{oga,ogg,wav} in the user's data
// folder, then in each system data folder, then in the themes the theme
// inherits (each theme looked at once, so a loop of Inherits ends). Pure
// file look-ups; any thread.
namespace tolvan::SoundTheme {

// $XDG_DATA_HOME (else ~/.local/share) and $XDG_DATA_DIRS (else
// /usr/local/share and /usr/share), in that order.
QStringList dataDirs();

// The file of the sound, or none when the theme and the themes it inherits
// have none (or the theme marks it disabled). `dataDirs` are searched in
// order; a theme's Inherits are read from the first index.theme found.
std::optional<QString> find(const QString& name, const QString& theme, const QStringList& dataDirs);

} // namespace tolvan::SoundTheme
