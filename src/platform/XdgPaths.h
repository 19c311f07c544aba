#pragma once

#include <QString>

#include <system_error>

// The XDG base folders and the program's own folders inside them.
//
// An XDG variable is used only when it holds an absolute path, as the base
// directory rules demand; otherwise the documented default under HOME holds.
// Nothing here creates a folder except makePrivateDir().
namespace tolvan::XdgPaths {

QString homeDir();
QString configHome(); // $XDG_CONFIG_HOME or ~/.config
QString dataHome();   // $XDG_DATA_HOME or ~/.local/share
QString stateHome();  // $XDG_STATE_HOME or ~/.local/state
QString cacheHome();  // $XDG_CACHE_HOME or ~/.cache

// The user's pictures folder (XDG_PICTURES_DIR of user-dirs.dirs), else ~/Pictures.
QString picturesDir();

QString configDir();  // <configHome>/Tolvan: the settings file
QString supportDir(); // <dataHome>/Tolvan: the application-support folder
QString logDir();     // <stateHome>/Tolvan: the log files

// Creates `path` with every missing parent; each folder it makes is 0700.
// Existing folders keep their mode. Returns the errno of the first failure.
std::error_code makePrivateDir(const QString& path);

} // namespace tolvan::XdgPaths
