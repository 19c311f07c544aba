/* Ends a program the tests start at the worst moment for its quit: loaded
 * with LD_PRELOAD, it watches the program ask the display whether it has
 * handled everything sent so far (an input focus request whose answer is
 * polled for, not waited for) and, when the answer is first polled for,
 * sends the program SIGTERM and lets a little time pass before saying the
 * answer is not there yet. The next turn of the program's event loop then
 * finds the quit signal and the poll's next round due together, as a
 * signal that lands just as the answer comes would. Set
 * TOLVAN_TERM_AT_REPLY=1 to arm it; once only.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <time.h>
#include <xcb/xcb.h>

typedef int (*poll_fn)(xcb_connection_t*, unsigned int, void**, xcb_generic_error_t**);
typedef xcb_get_input_focus_cookie_t (*focus_fn)(xcb_connection_t*);

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static int armed;
static int done;
/* The last requests for the input focus sent: their answers are watched. */
static unsigned int asked[16];
static int askedCount;

__attribute__((constructor)) static void load(void)
{
    const char* text = getenv("TOLVAN_TERM_AT_REPLY");
    armed = text && text[0] == '1';
}

xcb_get_input_focus_cookie_t xcb_get_input_focus(xcb_connection_t* c)
{
    static focus_fn real;
    if (!real)
        real = (focus_fn)dlsym(RTLD_NEXT, "xcb_get_input_focus");
    const xcb_get_input_focus_cookie_t cookie = real(c);
    pthread_mutex_lock(&lock);
    asked[askedCount++ % 16] = cookie.sequence;
    pthread_mutex_unlock(&lock);
    return cookie;
}

int xcb_poll_for_reply(xcb_connection_t* c, unsigned int request, void** reply, xcb_generic_error_t** error)
{
    static poll_fn real;
    if (!real)
        real = (poll_fn)dlsym(RTLD_NEXT, "xcb_poll_for_reply");
    int fire = 0;
    pthread_mutex_lock(&lock);
    if (armed && !done)
        for (int i = 0; i < 16 && i < askedCount; ++i)
            if (asked[i] == request) {
                fire = 1;
                done = 1;
                break;
            }
    pthread_mutex_unlock(&lock);
    if (!fire)
        return real(c, request, reply, error);
    /* The handler runs before raise() returns: the signal is on its way
     * into the event loop. The poll's next round falls due meanwhile. */
    raise(SIGTERM);
    const struct timespec pause = {0, 20 * 1000 * 1000};
    nanosleep(&pause, NULL);
    *reply = NULL;
    if (error)
        *error = NULL;
    return 0;
}
