#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace tolvan::bench {

// Whether the bench runs on a desktop (inside tests/support/desktop-session).
// There it uses the real desktop's Qt, not the offscreen one the other
// benchmarks use: the choice is made while statics are initialised, before
// the shared main creates the application.
const bool onDesktop = [] {
    if (qEnvironmentVariableIsSet("DISPLAY") && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    return qEnvironmentVariableIsSet("DISPLAY");
}();

} // namespace tolvan::bench
