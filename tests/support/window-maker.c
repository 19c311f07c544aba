/* Plays other applications' windows for the window-list tests: a child
 * process of the test, with a process id of its own, that maps top-level
 * windows as it is told on stdin, one command a line, and answers each on
 * stdout with one line.
 *
 *   map X Y W H [OPTION...]  maps a window with its client area asked for at
 *                            X,Y (W×H pixels) and waits until the window
 *                            manager shows it (and lists it, and has done
 *                            placing it, when one runs).
 *                            Answers "ID CX CY CW CH LEFT RIGHT TOP BOTTOM":
 *                            the window, where its client area really is in
 *                            root coordinates, and its frame extents.
 *     title=HEX      _NET_WM_NAME (UTF8_STRING), the bytes in hexadecimal,
 *                    so a title may be any bytes, broken UTF-8 included
 *     name=HEX       WM_NAME (STRING)
 *     class=HEX,HEX  WM_CLASS instance and class
 *     pid=own|none|N _NET_WM_PID: this process (the default), none, or N
 *     opacity=N      _NET_WM_WINDOW_OPACITY (0 … 4294967295)
 *     type=NAME      _NET_WM_WINDOW_TYPE_NAME (NORMAL, DOCK, MENU …)
 *     bare           no window-manager decoration
 *   activate ID      asks the window manager to focus the window and waits
 *                    until _NET_ACTIVE_WINDOW names it; answers "ok"
 *   destroy ID       destroys the window; answers "ok" once it is gone
 *   iconify ID       asks the window manager to minimize the window
 *   maximize ID      asks the window manager to maximize the window and
 *                    waits until its _NET_WM_STATE says so; answers "ok"
 *   desktop ID N     asks the window manager to move it to workspace N
 *                    (both answer "ok" once the window is no longer viewable)
 *   churn N          maps and destroys N small windows as fast as the server
 *                    takes them, without waiting for the window manager;
 *                    answers "ok"
 *
 * A command that fails answers "error …". End of input ends the program.
 * X connection trouble ends it with status 2. */
#include <xcb/xcb.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static xcb_connection_t* c;
static xcb_screen_t* screen;

static xcb_atom_t atom(const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, (uint16_t)strlen(name), name), NULL);
    xcb_atom_t result = reply ? reply->atom : XCB_ATOM_NONE;
    free(reply);
    return result;
}

static double nowMs(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

static void sleepMs(int ms)
{
    struct timespec t = {ms / 1000, (long)(ms % 1000) * 1000000L};
    nanosleep(&t, NULL);
}

/* Decodes hexadecimal into `out` (at most `size` bytes); the length, or -1. */
static int unhex(const char* text, size_t length, char* out, size_t size)
{
    if (length % 2 || length / 2 > size)
        return -1;
    for (size_t i = 0; i < length; i += 2) {
        unsigned int byte;
        char pair[3] = {text[i], text[i + 1], 0};
        if (sscanf(pair, "%2x", &byte) != 1)
            return -1;
        out[i / 2] = (char)byte;
    }
    return (int)(length / 2);
}

static uint32_t* cardinals(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, int* count)
{
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 65536), NULL);
    *count = 0;
    if (!reply || reply->type != type || reply->format != 32) {
        free(reply);
        return NULL;
    }
    *count = xcb_get_property_value_length(reply) / 4;
    uint32_t* values = malloc((size_t)*count * 4 + 4);
    memcpy(values, xcb_get_property_value(reply), (size_t)*count * 4);
    free(reply);
    return values;
}

static int windowManagerRuns(void)
{
    int count = 0;
    uint32_t* check = cardinals(screen->root, atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, &count);
    free(check);
    return count == 1;
}

static int listed(xcb_window_t window)
{
    int count = 0;
    uint32_t* ids = cardinals(screen->root, atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW, &count);
    int found = 0;
    for (int i = 0; i < count; ++i)
        found = found || ids[i] == window;
    free(ids);
    return found;
}

static int viewable(xcb_window_t window)
{
    xcb_get_window_attributes_reply_t* a =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), NULL);
    int result = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
    free(a);
    return result;
}

static void setProperty(xcb_window_t w, xcb_atom_t property, xcb_atom_t type, int format, uint32_t count,
                        const void* data)
{
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, property, type, (uint8_t)format, count, data);
}

static void waitForWindowManager(void);

static void map(char* args)
{
    int x, y, width, height, used = 0;
    if (sscanf(args, "%d %d %d %d%n", &x, &y, &width, &height, &used) != 4 || width <= 0 || height <= 0) {
        printf("error: map X Y W H [OPTION...]\n");
        return;
    }
    const xcb_window_t w = xcb_generate_id(c);
    const uint32_t values[] = {screen->white_pixel, XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, (int16_t)x, (int16_t)y, (uint16_t)width,
                      (uint16_t)height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);

    /* The position and size are the user's: a window manager keeps them. */
    uint32_t hints[18] = {0};
    hints[0] = 1 | 2 | 4 | 8; /* USPosition, USSize, PPosition, PSize */
    hints[1] = (uint32_t)x;
    hints[2] = (uint32_t)y;
    hints[3] = (uint32_t)width;
    hints[4] = (uint32_t)height;
    setProperty(w, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);

    int ownPid = 1;
    char* save = NULL;
    char buffer[8192];
    for (char* option = strtok_r(args + used, " \t\n", &save); option; option = strtok_r(NULL, " \t\n", &save)) {
        char* value = strchr(option, '=');
        if (value)
            *value++ = 0;
        if (strcmp(option, "title") == 0 && value) {
            int n = unhex(value, strlen(value), buffer, sizeof buffer);
            if (n >= 0)
                setProperty(w, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8, (uint32_t)n, buffer);
        } else if (strcmp(option, "name") == 0 && value) {
            int n = unhex(value, strlen(value), buffer, sizeof buffer);
            if (n >= 0)
                setProperty(w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, (uint32_t)n, buffer);
        } else if (strcmp(option, "class") == 0 && value) {
            char* comma = strchr(value, ',');
            if (!comma)
                continue;
            int a = unhex(value, (size_t)(comma - value), buffer, sizeof buffer / 2);
            int b = a < 0 ? -1 : unhex(comma + 1, strlen(comma + 1), buffer + a + 1, sizeof buffer / 2);
            if (b >= 0) {
                buffer[a] = 0;
                buffer[a + 1 + b] = 0;
                setProperty(w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, (uint32_t)(a + b + 2), buffer);
            }
        } else if (strcmp(option, "pid") == 0 && value) {
            if (strcmp(value, "none") == 0) {
                ownPid = 0;
            } else if (strcmp(value, "own") != 0) {
                uint32_t pid = (uint32_t)strtoul(value, NULL, 10);
                setProperty(w, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
                ownPid = 0;
            }
        } else if (strcmp(option, "opacity") == 0 && value) {
            uint32_t opacity = (uint32_t)strtoul(value, NULL, 10);
            setProperty(w, atom("_NET_WM_WINDOW_OPACITY"), XCB_ATOM_CARDINAL, 32, 1, &opacity);
        } else if (strcmp(option, "type") == 0 && value) {
            char name[128];
            snprintf(name, sizeof name, "_NET_WM_WINDOW_TYPE_%s", value);
            xcb_atom_t type = atom(name);
            setProperty(w, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &type);
        } else if (strcmp(option, "bare") == 0) {
            /* Motif hints: flags = decorations, decorations = none. */
            uint32_t motif[5] = {2, 0, 0, 0, 0};
            xcb_atom_t motifAtom = atom("_MOTIF_WM_HINTS");
            setProperty(w, motifAtom, motifAtom, 32, 5, motif);
        }
    }
    if (ownPid) {
        uint32_t pid = (uint32_t)getpid();
        setProperty(w, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
    }
    xcb_map_window(c, w);
    xcb_flush(c);

    /* Shown and listed (ten seconds at most, for a loaded machine), then
     * framed (two seconds more: a window manager may leave some types
     * unframed, and a busy one frames late). */
    const int managed = windowManagerRuns();
    const xcb_atom_t extentsAtom = atom("_NET_FRAME_EXTENTS");
    double deadline = nowMs() + 10000;
    while (!viewable(w) || (managed && !listed(w))) {
        if (nowMs() > deadline) {
            printf("error: window %u not shown\n", w);
            return;
        }
        sleepMs(2);
    }
    int count = 0;
    uint32_t* extents = NULL;
    deadline = nowMs() + 2000;
    for (;;) {
        free(extents);
        extents = cardinals(w, extentsAtom, XCB_ATOM_CARDINAL, &count);
        if (!managed || count == 4 || nowMs() > deadline)
            break;
        sleepMs(2);
    }
    /* Listed and framed, the window may not have its place yet: a window
     * manager lists a new window before it decides whether it takes the
     * focus and goes on top, and a busy one may not have decided yet. */
    if (managed)
        waitForWindowManager();
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), NULL);
    xcb_translate_coordinates_reply_t* t =
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, screen->root, 0, 0), NULL);
    if (!g || !t) {
        printf("error: window 0x%x cannot be measured\n", w);
    } else {
        uint32_t none[4] = {0, 0, 0, 0};
        const uint32_t* e = count == 4 ? extents : none;
        printf("%u %d %d %d %d %u %u %u %u\n", w, t->dst_x, t->dst_y, g->width, g->height, e[0], e[1], e[2], e[3]);
    }
    free(g);
    free(t);
    free(extents);
}

/* A client message about `w` to the root window, as a pager sends it. */
static void sendToRoot(xcb_window_t w, xcb_atom_t type, const uint32_t data[5])
{
    xcb_client_message_event_t event;
    memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = w;
    event.type = type;
    memcpy(event.data.data32, data, sizeof event.data.data32);
    xcb_send_event(c, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY, (const char*)&event);
    xcb_flush(c);
}

/* Returns once the window manager has handled every request this program
 * made so far: it handles them in order, and answers a request for the
 * frame extents of a window it does not manage by setting them on it
 * (two seconds at most, for a manager that does not answer). */
static void waitForWindowManager(void)
{
    const xcb_window_t probe = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, screen->root, -10, -10, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, 0, NULL);
    const uint32_t nothing[5] = {0, 0, 0, 0, 0};
    sendToRoot(probe, atom("_NET_REQUEST_FRAME_EXTENTS"), nothing);
    const xcb_atom_t extentsAtom = atom("_NET_FRAME_EXTENTS");
    const double deadline = nowMs() + 2000;
    for (;;) {
        int count = 0;
        free(cardinals(probe, extentsAtom, XCB_ATOM_CARDINAL, &count));
        if (count == 4 || nowMs() > deadline)
            break;
        sleepMs(2);
    }
    xcb_destroy_window(c, probe);
    xcb_flush(c);
}

static void activate(char* args)
{
    const xcb_window_t w = (xcb_window_t)strtoul(args, NULL, 10);
    const xcb_atom_t active = atom("_NET_ACTIVE_WINDOW");
    /* From a pager: obeyed without focus-stealing checks. */
    const uint32_t data[5] = {2, XCB_CURRENT_TIME, 0, 0, 0};
    sendToRoot(w, active, data);
    const double deadline = nowMs() + 10000;
    for (;;) {
        int count = 0;
        uint32_t* now = cardinals(screen->root, active, XCB_ATOM_WINDOW, &count);
        const int done = count == 1 && now[0] == w;
        free(now);
        if (done)
            break;
        if (nowMs() > deadline) {
            printf("error: window %u not activated\n", w);
            return;
        }
        sleepMs(2);
    }
    printf("ok\n");
}

static void awaitHidden(xcb_window_t w)
{
    const double deadline = nowMs() + 10000;
    while (viewable(w)) {
        if (nowMs() > deadline) {
            printf("error: window %u still viewable\n", w);
            return;
        }
        sleepMs(2);
    }
    printf("ok\n");
}

static void iconify(char* args)
{
    const xcb_window_t w = (xcb_window_t)strtoul(args, NULL, 10);
    const uint32_t data[5] = {3 /* IconicState */, 2, 0, 0, 0};
    sendToRoot(w, atom("WM_CHANGE_STATE"), data);
    awaitHidden(w);
}

static void maximize(char* args)
{
    const xcb_window_t w = (xcb_window_t)strtoul(args, NULL, 10);
    const xcb_atom_t state = atom("_NET_WM_STATE");
    const xcb_atom_t vertically = atom("_NET_WM_STATE_MAXIMIZED_VERT");
    const xcb_atom_t horizontally = atom("_NET_WM_STATE_MAXIMIZED_HORZ");
    /* Both added, from a pager. */
    const uint32_t data[5] = {1, vertically, horizontally, 2, 0};
    sendToRoot(w, state, data);
    const double deadline = nowMs() + 10000;
    for (;;) {
        int count = 0;
        uint32_t* now = cardinals(w, state, XCB_ATOM_ATOM, &count);
        int found = 0;
        for (int i = 0; i < count; ++i)
            found += now[i] == vertically || now[i] == horizontally;
        free(now);
        if (found == 2)
            break;
        if (nowMs() > deadline) {
            printf("error: window %u not maximized\n", w);
            return;
        }
        sleepMs(2);
    }
    printf("ok\n");
}

static void toDesktop(char* args)
{
    char* end = NULL;
    const xcb_window_t w = (xcb_window_t)strtoul(args, &end, 10);
    const uint32_t desktop = (uint32_t)strtoul(end, NULL, 10);
    const uint32_t data[5] = {desktop, 2 /* from a pager */, 0, 0, 0};
    sendToRoot(w, atom("_NET_WM_DESKTOP"), data);
    awaitHidden(w);
}

static void destroy(char* args)
{
    const xcb_window_t w = (xcb_window_t)strtoul(args, NULL, 10);
    xcb_destroy_window(c, w);
    xcb_flush(c);
    const double deadline = nowMs() + 10000;
    while (windowManagerRuns() && listed(w) && nowMs() < deadline)
        sleepMs(2);
    printf("ok\n");
}

static void churn(char* args)
{
    const long n = strtol(args, NULL, 10);
    const uint32_t values[] = {screen->white_pixel};
    for (long i = 0; i < n; ++i) {
        const xcb_window_t w = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, (int16_t)(i % 400), 40, 50, 50, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, values);
        uint32_t pid = (uint32_t)getpid();
        setProperty(w, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
        xcb_map_window(c, w);
        xcb_flush(c);
        sleepMs(1);
        xcb_destroy_window(c, w);
        xcb_flush(c);
    }
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), NULL));
    printf("ok\n");
}

int main(void)
{
    int screenNumber = 0;
    c = xcb_connect(NULL, &screenNumber);
    if (xcb_connection_has_error(c)) {
        fprintf(stderr, "window-maker: no X connection\n");
        return 2;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    screen = screens.data;
    setvbuf(stdout, NULL, _IOLBF, 0);

    char line[65536];
    while (fgets(line, sizeof line, stdin)) {
        /* Events are not needed: drop what the server sent meanwhile. */
        xcb_generic_event_t* event;
        while ((event = xcb_poll_for_event(c)))
            free(event);
        if (xcb_connection_has_error(c))
            return 2;
        if (strncmp(line, "map ", 4) == 0)
            map(line + 4);
        else if (strncmp(line, "activate ", 9) == 0)
            activate(line + 9);
        else if (strncmp(line, "destroy ", 8) == 0)
            destroy(line + 8);
        else if (strncmp(line, "iconify ", 8) == 0)
            iconify(line + 8);
        else if (strncmp(line, "maximize ", 9) == 0)
            maximize(line + 9);
        else if (strncmp(line, "desktop ", 8) == 0)
            toDesktop(line + 8);
        else if (strncmp(line, "churn ", 6) == 0)
            churn(line + 6);
        else
            printf("error: unknown command\n");
    }
    xcb_disconnect(c);
    return 0;
}
