#pragma once

#include <QtGlobal>

struct xcb_connection_t;
struct xcb_screen_t;

// The application's own connection to the X server (Qt's), for the small
// requests that act on our windows or ask the window manager. Only the
// X11 back-end's .cpp files use it.
namespace tolvan::X11Application {

// Qt's connection; none without an X display or once it broke.
xcb_connection_t* connection();

// The number of the screen Qt's connection was opened on: the default
// screen of $DISPLAY, which follows its last dot.
int screenNumber();

// Screen `number` of the connection `c`; null when the server has none.
xcb_screen_t* screen(xcb_connection_t* c, int number);

// The atom named `name` (made on the server when it does not exist yet,
// unless `onlyIfExists`); 0 (None) when there is none or no answer.
quint32 atom(xcb_connection_t* c, const char* name, bool onlyIfExists = false);

} // namespace tolvan::X11Application
