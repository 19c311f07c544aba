#pragma once

#include <QtGlobal>

struct xcb_connection_t;

// The application's own connection to the X server (Qt's), for the small
// requests that act on our windows or ask the window manager. Only the
// X11 back-end's .cpp files use it.
namespace tolvan::X11Application {

// Qt's connection; none without an X display or once it broke.
xcb_connection_t* connection();

// The atom named `name` (made on the server when it does not exist yet,
// unless `onlyIfExists`); 0 (None) when there is none or no answer.
quint32 atom(xcb_connection_t* c, const char* name, bool onlyIfExists = false);

} // namespace tolvan::X11Application
