#pragma once

#include <QProcessEnvironment>
#include <QString>

namespace tolvan::test {

// The environment of a program started by a test: this environment with HOME
// and the XDG folders moved into `home`, so the program reads and writes only
// there, and its runtime folder at `runtime`.
inline QProcessEnvironment privateHomeEnvironment(const QString& home, const QString& runtime)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    env.insert("XDG_DATA_HOME", home + "/.local/share");
    env.insert("XDG_STATE_HOME", home + "/.local/state");
    env.insert("XDG_CACHE_HOME", home + "/.cache");
    env.insert("XDG_RUNTIME_DIR", runtime);
    return env;
}

} // namespace tolvan::test
