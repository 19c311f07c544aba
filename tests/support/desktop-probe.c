/* Answers, once, whether a part of the X desktop is up, for the readiness
 * polls of tests/support/desktop-session (which compiles it at start-up:
 * the X tools at hand cannot ask who owns a selection).
 *
 *   desktop-probe wm              an EWMH window manager runs: the root window's
 *                                 _NET_SUPPORTING_WM_CHECK names a window that
 *                                 names itself in the same property
 *   desktop-probe owner SELECTION the selection (e.g. _NET_SYSTEM_TRAY_S0) has
 *                                 an owner
 *
 * Exit status: 0 ready, 1 not yet, 2 no X connection or bad use. */
#include <xcb/xcb.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, (uint16_t)strlen(name), name), NULL);
    xcb_atom_t result = reply ? reply->atom : XCB_ATOM_NONE;
    free(reply);
    return result;
}

/* The window a WINDOW-typed property names, or XCB_WINDOW_NONE. */
static xcb_window_t windowProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property)
{
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, property, XCB_ATOM_WINDOW, 0, 1), NULL);
    xcb_window_t result = XCB_WINDOW_NONE;
    if (reply && reply->type == XCB_ATOM_WINDOW && reply->format == 32
        && xcb_get_property_value_length(reply) == 4)
        memcpy(&result, xcb_get_property_value(reply), sizeof result);
    free(reply);
    return result;
}

int main(int argc, char** argv)
{
    const int wm = argc == 2 && strcmp(argv[1], "wm") == 0;
    const int owner = argc == 3 && strcmp(argv[1], "owner") == 0;
    if (!wm && !owner) {
        fprintf(stderr, "usage: desktop-probe wm | owner SELECTION\n");
        return 2;
    }
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(NULL, &screenNumber);
    if (xcb_connection_has_error(c))
        return 2;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    const xcb_window_t root = screens.data->root;

    int ready = 0;
    if (wm) {
        /* The check window may be stale (a window manager that died leaves
         * the root property behind): it must name itself. */
        const xcb_atom_t check = atom(c, "_NET_SUPPORTING_WM_CHECK");
        const xcb_window_t child = windowProperty(c, root, check);
        ready = child != XCB_WINDOW_NONE && windowProperty(c, child, check) == child;
    } else {
        const xcb_atom_t selection = atom(c, argv[2]);
        xcb_get_selection_owner_reply_t* reply =
            xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), NULL);
        ready = reply && reply->owner != XCB_WINDOW_NONE;
        free(reply);
    }
    xcb_disconnect(c);
    return ready ? 0 : 1;
}
