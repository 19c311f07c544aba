#pragma once

#include <QString>

namespace tolvan::test {

// The private home every test process runs in: HOME and the XDG base
// folders point into one temporary folder made at start-up and removed at
// exit, so no test reads or writes the real user's files.
QString homeDir();

// True inside tests/support/desktop-session (Xvfb, D-Bus, window manager …).
bool inDesktopSession();

} // namespace tolvan::test
